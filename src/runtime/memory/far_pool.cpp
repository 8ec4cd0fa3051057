// The far-memory pool. The free list is kept in address order as a treap whose
// nodes carry the largest block size of their subtree, so first fit, coalescing
// and "largest free" cost O(log n) instead of a walk over every free block.
// The blocks chosen are exactly those of a first-fit walk from the lowest address.
#include "runtime/memory/far_pool.h"

#include <cstdlib>
#include <mutex>
#include <random>
#include <vector>

#include "platform/host_env.h"
#include "platform/host_memory.h"

namespace tvor {
namespace {

// Addresses at and above this are reserved for NO_ADDRESS and the list header.
constexpr uint64_t MAX_POOL_BYTES = 0xFFFF0000u;

// A treap node: ordered by address as a search tree and by priority as a heap; left and right are
// indexes into the node vector, -1 for none.
struct FreeNode {
  uint32_t address;
  uint32_t size;
  uint32_t max_size;  // largest size in this subtree
  uint32_t priority;
  int32_t left;
  int32_t right;
};

// Keeps nodes in one vector, with freed slots listed in spare_ for reuse; total_ is the sum of all
// free sizes.
class FreeTree {
 public:
  void clear() {
    nodes_.clear();
    spare_.clear();
    root_ = -1;
    total_ = 0;
  }
  uint32_t total() const { return total_; }
  // The root's max_size is the largest block, so no walk is needed.
  uint32_t largest() const { return root_ < 0 ? 0 : nodes_[root_].max_size; }
  bool empty() const { return root_ < 0; }

  // Splits at the address and merges the new node in between; the address must not already be in
  // the tree, or it would appear twice.
  void insert(uint32_t address, uint32_t size) {
    int32_t n = make_node(address, size);
    int32_t l, r;
    split(root_, address, l, r);
    root_ = merge(merge(l, n), r);
    total_ += size;
  }

  // The two splits cut out the nodes whose address is exactly `address`; the node's slot is
  // recycled, and an absent address changes nothing.
  void erase(uint32_t address) {
    int32_t l, mid, r;
    split(root_, address, l, mid);
    split(mid, address + 1, mid, r);
    if (mid >= 0) {
      total_ -= nodes_[mid].size;
      spare_.push_back(mid);
    }
    root_ = merge(l, r);
  }

  // The node is replaced with a new one and gets a new random priority.
  void resize(uint32_t address, uint32_t size) {
    erase(address);
    insert(address, size);
  }

  // Highest block below `address` and lowest block above it (-1 when none).
  int32_t below(uint32_t address) const {
    int32_t t = root_, best = -1;
    while (t >= 0) {
      if (nodes_[t].address < address) {
        best = t;
        t = nodes_[t].right;
      } else {
        t = nodes_[t].left;
      }
    }
    return best;
  }
  int32_t above(uint32_t address) const {
    int32_t t = root_, best = -1;
    while (t >= 0) {
      if (nodes_[t].address > address) {
        best = t;
        t = nodes_[t].left;
      } else {
        t = nodes_[t].right;
      }
    }
    return best;
  }

  // The lowest-addressed block of exactly `size` bytes or at least `size` + 12.
  int32_t first_fit(uint32_t size) const { return first_fit(root_, size); }

  const FreeNode& node(int32_t n) const { return nodes_[n]; }

  template <class Visit>
  void in_order(Visit&& visit) const {
    std::vector<int32_t> stack;
    int32_t t = root_;
    while (t >= 0 || !stack.empty()) {
      while (t >= 0) {
        stack.push_back(t);
        t = nodes_[t].left;
      }
      t = stack.back();
      stack.pop_back();
      if (!visit(nodes_[t])) return;
      t = nodes_[t].right;
    }
  }

 private:
  // Reuses a freed slot when there is one, so the node vector grows only up to the most blocks
  // free at the same time.
  int32_t make_node(uint32_t address, uint32_t size) {
    FreeNode n{address, size, size, static_cast<uint32_t>(rng_()), -1, -1};
    if (!spare_.empty()) {
      int32_t i = spare_.back();
      spare_.pop_back();
      nodes_[i] = n;
      return i;
    }
    nodes_.push_back(n);
    return static_cast<int32_t>(nodes_.size() - 1);
  }

  // Recomputes max_size from the node and its children; split and merge call it on their way back
  // up, so the values stay correct along every changed path.
  void update(int32_t t) {
    FreeNode& n = nodes_[t];
    n.max_size = n.size;
    if (n.left >= 0 && nodes_[n.left].max_size > n.max_size) n.max_size = nodes_[n.left].max_size;
    if (n.right >= 0 && nodes_[n.right].max_size > n.max_size)
      n.max_size = nodes_[n.right].max_size;
  }

  // Splits t into blocks below `address` and blocks at or above it.
  void split(int32_t t, uint32_t address, int32_t& l, int32_t& r) {
    if (t < 0) {
      l = r = -1;
      return;
    }
    // Nodes below `address` go to the left tree along with their right part, split again;
    // otherwise the left part is split.
    if (nodes_[t].address < address) {
      split(nodes_[t].right, address, nodes_[t].right, r);
      l = t;
    } else {
      split(nodes_[t].left, address, l, nodes_[t].left);
      r = t;
    }
    update(t);
  }

  int32_t merge(int32_t l, int32_t r) {
    if (l < 0) return r;
    if (r < 0) return l;
    // The node with the higher priority becomes the root, which keeps heap order; every address in
    // l must be below every address in r.
    if (nodes_[l].priority > nodes_[r].priority) {
      nodes_[l].right = merge(nodes_[l].right, r);
      update(l);
      return l;
    }
    nodes_[r].left = merge(l, nodes_[r].left);
    update(r);
    return r;
  }

  static bool fits(uint32_t block, uint32_t size) {
    // Either an exact fit, or a remainder of at least MIN_BLOCK so it can stay a block of its own;
    // 64-bit arithmetic keeps size + MIN_BLOCK from wrapping.
    return block == size || static_cast<uint64_t>(block) >= static_cast<uint64_t>(size) + MIN_BLOCK;
  }

  int32_t first_fit(int32_t t, uint32_t size) const {
    // max_size can be at least `size` while no block fits (a surplus under MIN_BLOCK), so a
    // subtree may be searched and still give -1.
    if (t < 0 || nodes_[t].max_size < size) return -1;
    // The left subtree is searched first, so the lowest fitting address is found.
    int32_t found = first_fit(nodes_[t].left, size);
    if (found >= 0) return found;
    if (fits(nodes_[t].size, size)) return t;
    return first_fit(nodes_[t].right, size);
  }

  std::vector<FreeNode> nodes_;
  std::vector<int32_t> spare_;
  int32_t root_ = -1;
  uint32_t total_ = 0;
  std::minstd_rand rng_{12345};
};

struct Pool {
  // The files of a program run are converted side by side, each on its own
  // thread taking its lists and sort areas from this one pool.
  std::mutex mutex;
  // FarAddress values are byte offsets from this base.
  uint8_t* base = nullptr;
  uint64_t bytes = 0;
  FreeTree free_blocks;
  OutOfMemoryHandler handler = nullptr;
};

Pool& the_pool() {
  static Pool pool;
  return pool;
}

// Both allocation and freeing raise the size this way, so a block is freed with the same size it
// was given.
uint32_t raise_to_minimum(uint32_t size) {
  return size < MIN_BLOCK ? MIN_BLOCK : size;
}

}  // namespace

int init_far_pool(uint64_t bytes) {
  Pool& pool = the_pool();
  std::lock_guard<std::mutex> hold(pool.mutex);
  // Any earlier pool is released first, so every address handed out before becomes invalid.
  platform::release_memory(pool.base, pool.bytes);
  pool.base = nullptr;
  pool.bytes = 0;
  pool.free_blocks.clear();
  if (bytes > MAX_POOL_BYTES) bytes = MAX_POOL_BYTES;
  // A request of 0 succeeds and leaves no pool; any other size below MIN_BLOCK fails.
  if (bytes < MIN_BLOCK) return bytes == 0 ? 0 : -1;
  pool.base = platform::reserve_memory(bytes);
  if (pool.base == nullptr) return -1;
  pool.bytes = bytes;
  // The whole pool starts as one free block at address 0.
  pool.free_blocks.insert(0, static_cast<uint32_t>(bytes));
  return 0;
}

uint64_t default_pool_bytes() {
  if (const auto text = host_env("TVOR_POOL_BYTES")) {
    char* end = nullptr;
    // The value is parsed as decimal; if no digit is parsed, the available memory is used instead.
    unsigned long long v = std::strtoull(text->c_str(), &end, 10);
    if (end != text->c_str()) return v > MAX_POOL_BYTES ? MAX_POOL_BYTES : v;
  }
  uint64_t available = platform::available_memory();
  // An available size of 0 counts as unknown, and the maximum is used.
  if (available == 0 || available > MAX_POOL_BYTES) available = MAX_POOL_BYTES;
  return available;
}

void ensure_far_pool() {
  bool made;
  {
    std::lock_guard<std::mutex> hold(the_pool().mutex);
    made = the_pool().base != nullptr;
  }
  if (!made) init_far_pool(default_pool_bytes());
}

FarAddress far_allocate(uint32_t size) {
  ensure_far_pool();
  Pool& pool = the_pool();
  std::unique_lock<std::mutex> hold(pool.mutex);
  size = raise_to_minimum(size);
  // Without a handler the search is tried once; with one, it is tried again after each call until
  // the handler returns -1, and then once more.
  bool handler_gave_up = pool.handler == nullptr;
  for (;;) {
    if (pool.free_blocks.empty() && handler_gave_up) return NO_ADDRESS;
    int32_t n = pool.free_blocks.first_fit(size);
    if (n >= 0) {
      FreeNode block = pool.free_blocks.node(n);
      // The front of the block is handed out and the rest stays free: a request of 16 from a block
      // of 64 at 100 returns 100 and leaves 48 bytes at 116.
      if (block.size == size) {
        pool.free_blocks.erase(block.address);
      } else {
        pool.free_blocks.erase(block.address);
        pool.free_blocks.insert(block.address + size, block.size - size);
      }
      return block.address;
    }
    if (handler_gave_up) return NO_ADDRESS;
    // The handler frees blocks through far_free.
    hold.unlock();
    const bool gave_up = pool.handler(size) == -1;
    hold.lock();
    if (gave_up) handler_gave_up = true;
  }
}

void far_free(FarAddress address, uint32_t size) {
  Pool& pool = the_pool();
  std::lock_guard<std::mutex> hold(pool.mutex);
  if (address == NO_ADDRESS || pool.base == nullptr) return;
  size = raise_to_minimum(size);
  FreeTree& tree = pool.free_blocks;
  uint64_t end = static_cast<uint64_t>(address) + size;
  int32_t low = tree.below(address);
  int32_t high = tree.above(address);
  if (low >= 0) {
    FreeNode below = tree.node(low);
    // Joins the block with its free neighbour below, and with the one above if that starts where
    // the freed block ends: with [0,32) and [48,64) free, freeing 16 bytes at 32 leaves one block,
    // [0,64).
    if (static_cast<uint64_t>(below.address) + below.size == address) {
      uint32_t grown = below.size + size;
      if (high >= 0 && tree.node(high).address == end) {
        grown += tree.node(high).size;
        tree.erase(tree.node(high).address);
      }
      tree.resize(below.address, grown);
      return;
    }
  }
  // Only the neighbour above is adjacent, so it is replaced by one block starting at the freed
  // address.
  if (high >= 0 && tree.node(high).address == end) {
    FreeNode above = tree.node(high);
    tree.erase(above.address);
    tree.insert(address, size + above.size);
    return;
  }
  tree.insert(address, size);
}

uint32_t far_total_free() {
  std::lock_guard<std::mutex> hold(the_pool().mutex);
  return the_pool().free_blocks.total();
}

uint32_t far_largest_free() {
  std::lock_guard<std::mutex> hold(the_pool().mutex);
  return the_pool().free_blocks.largest();
}

// Walks the blocks in address order, with the lowest `reserve` bytes set aside first; elements
// never span two blocks: with blocks of 100 and 50, a reserve of 120 and an element size of 10,
// the count is 3.
uint32_t far_count_that_fit(uint32_t element_size, uint32_t reserve) {
  element_size = raise_to_minimum(element_size);
  uint64_t count = 0;
  uint64_t still_reserved = reserve;
  std::lock_guard<std::mutex> hold(the_pool().mutex);
  the_pool().free_blocks.in_order([&](const FreeNode& block) {
    uint64_t usable = block.size;
    if (still_reserved >= usable) {
      still_reserved -= usable;
      return true;
    }
    usable -= still_reserved;
    still_reserved = 0;
    count += usable / element_size;
    return true;
  });
  // The count is capped at the 32-bit maximum.
  return count > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(count);
}

uint8_t* far_pointer(FarAddress address) {
  // Turns an offset into a pointer within the reserved area; the pointer stops being valid once
  // init_far_pool releases that area.
  return the_pool().base + address;
}

void set_out_of_memory_handler(OutOfMemoryHandler handler) {
  // far_allocate calls this handler when no block fits, and a return of -1 ends its retries.
  the_pool().handler = handler;
}

}  // namespace tvor
