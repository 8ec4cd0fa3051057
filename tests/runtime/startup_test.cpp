// Start-up: the configuration files found on the program's PATH, the shell
// block, NOLOCKS and TALVSC, the display class from the terminal, and the pool
// sizing with its failure text. What ends the process or depends on
// once-per-process answers (terminfo) runs in a child.
#include "runtime/startup/startup.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../platform/temp_tree.h"
#include "platform/shell_area.h"
#include "runtime/screen/colour_settings.h"
#include "runtime/startup/options_block.h"
#include "runtime/startup/runtime_settings.h"

namespace tvor {
namespace {

using testing::TempTree;

// Sets or removes an environment variable for one scope.
class ScopedEnv {
 public:
  // Remembers any previous value so the destructor can put it back; a null value removes the
  // variable for the scope.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old, had_ = true;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_.c_str(), old_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

// Fresh runtime state before and after each test.
class Startup : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  // Clears the runtime settings, colours and options block, and installs an empty shell block, so
  // no test sees another's start-up results.
  static void reset() {
    runtime_settings() = RuntimeSettings{};
    colour_settings() = default_colour_settings();
    reset_options_block();
    install_shell_block(nullptr, 0, nullptr);
  }
  TempTree tree_;
  // A two-entry search path: files created under CONF in the temporary tree are found through the
  // second entry, which is why the recorded names start with C:\CONF\.
  ScopedEnv path_{"TVOR_PATH", "C:\\NONE;C:\\CONF\\"};
  // NOLOCKS is removed for every test, so numlock_managed can be checked at its default.
  ScopedEnv nolocks_{"NOLOCKS", nullptr};
};

// Builds the head bytes followed by fill_count copies of fill.
std::string bytes_of(std::initializer_list<uint8_t> head, size_t fill_count, uint8_t fill) {
  std::string s(head.begin(), head.end());
  s.append(fill_count, static_cast<char>(fill));
  return s;
}

// An OPTIONS.CTL with the built-in block, every collation byte set to `fill`.
std::string whole_file_with_collation(uint8_t fill) {
  OptionsBlock block = default_options_block();
  std::memset(block.collation, fill, sizeof block.collation);
  // The 4-byte signature followed by a full encoded block of OPTIONS_BLOCK_SIZE bytes.
  std::string file = bytes_of({0x86, 0xA7, 0x00, 0x00}, OPTIONS_BLOCK_SIZE, 0);
  encode_options_block(block, reinterpret_cast<uint8_t*>(file.data()) + 4);
  return file;
}

TEST_F(Startup, OptionsFileOnThePath) {
  struct Case {
    const char* what;
    bool present;
    std::string content;
    int result;
    size_t changed;  // leading collation bytes that now hold 0x55
  };
  // The two short files and the one with a wrong fourth byte give -1 and change nothing. The bytes
  // after the signature overwrite the collation table from its start, as many as there are (100 or
  // 96). In the over-long file only the block is taken, and the trailing 'Z' bytes are ignored.
  const std::vector<Case> cases = {
      {"missing", false, "", -1, 0},
      {"3 bytes", true, bytes_of({0x86, 0xA7, 0x00}, 0, 0), -1, 0},
      {"4 wrong bytes", true, bytes_of({0x86, 0xA7, 0x00, 0x01}, 100, 0x55), -1, 0},
      {"signature only", true, bytes_of({0x86, 0xA7, 0x00, 0x00}, 0, 0), 0, 0},
      {"signature and 100 bytes", true, bytes_of({0x86, 0xA7, 0x00, 0x00}, 100, 0x55), 0, 100},
      {"100 bytes in all", true, bytes_of({0x86, 0xA7, 0x00, 0x00}, 96, 0x55), 0, 96},
      {"longer than a block", true, whole_file_with_collation(0x55) + std::string(2000, 'Z'), 0, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    std::filesystem::remove(tree_.host("CONF/OPTIONS.CTL"));
    if (c.present) tree_.file("CONF/OPTIONS.CTL", c.content);
    EXPECT_EQ(read_options_file(), c.result);
    const OptionsBlock& block = options_block();
    for (size_t i = 0; i < 256; ++i)
      ASSERT_EQ(block.collation[i], i < c.changed ? 0x55 : i) << "collation byte " << i;
    EXPECT_EQ(std::string(block.upper_alphabet, strnlen(block.upper_alphabet, 51)), "ABCDEFGHIJKLMNOPQRSTUVWXYZ")
        << "beyond the file nothing changes";
    EXPECT_EQ(am_text(), "AM");
  }
}

TEST_F(Startup, WholeOptionsBlockReplacesTheTexts) {
  OptionsBlock block = default_options_block();
  std::memcpy(block.am_text, "vm", 3);
  std::string file = bytes_of({0x86, 0xA7, 0x00, 0x00}, OPTIONS_BLOCK_SIZE, 0);
  encode_options_block(block, reinterpret_cast<uint8_t*>(file.data()) + 4);
  tree_.file("CONF/OPTIONS.CTL", file);
  EXPECT_EQ(read_options_file(), 0);
  EXPECT_EQ(am_text(), "vm");
}

TEST_F(Startup, ColourFileOnlyOfExactly38Bytes) {
  struct Case {
    const char* what;
    size_t size;  // SIZE_MAX: no file
    bool taken;
    const char* name;
  };
  // Only a file of exactly 38 bytes is taken, but the file's name is recorded whenever the file
  // exists.
  const std::vector<Case> cases = {
      {"missing", SIZE_MAX, false, ""},
      {"37 bytes", 37, false, "C:\\CONF\\COLORS.CTL"},
      {"38 bytes", 38, true, "C:\\CONF\\COLORS.CTL"},
      {"39 bytes", 39, false, "C:\\CONF\\COLORS.CTL"},
      {"empty", 0, false, "C:\\CONF\\COLORS.CTL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    std::filesystem::remove(tree_.host("CONF/COLORS.CTL"));
    if (c.size != SIZE_MAX) {
      std::string content;
      // Each byte is 0x80 plus its index, so every accepted byte can be told apart from the
      // defaults.
      for (size_t i = 0; i < c.size; ++i) content += static_cast<char>(0x80 + i);
      tree_.file("CONF/COLORS.CTL", content);
    }
    read_colour_settings();
    const ColourSettings& colours = colour_settings();
    const ColourSettings defaults = default_colour_settings();
    for (size_t i = 0; i < COLOUR_SETTINGS_SIZE; ++i)
      ASSERT_EQ(colours[i], c.taken ? 0x80 + i : defaults[i]) << "byte " << i;
    EXPECT_EQ(runtime_settings().colour_file_name, c.name);
    EXPECT_TRUE(runtime_settings().numlock_managed);
  }
}

TEST_F(Startup, ShellBlockGivesTheColoursAndTheFileIsNotRead) {
  tree_.file("CONF/COLORS.CTL", std::string(38, '\x11'));
  std::vector<uint8_t> block(SHELL_BLOCK_MIN_SIZE, 0);
  block[0] = 0x35, block[1] = 0x4E;
  block[4] = 5;
  std::memcpy(&block[243], "C:\\TALV\\", 9);
  // The block's colour bytes at offset 322 win over the COLORS.CTL of 0x11 bytes, and the file
  // name is built from the directory at offset 243.
  for (size_t i = 0; i < COLOUR_SETTINGS_SIZE; ++i) block[322 + i] = static_cast<uint8_t>(0x20 + i);
  block[360] = 1;
  // Stored low byte first, these read back as the idle timeout 0x1234.
  block[361] = 0x34, block[362] = 0x12;
  block[363] = 0;
  block[365] = 0;
  install_shell_block(block.data(), block.size(), nullptr);
  // The block is located and stored in the settings before read_colour_settings, which then uses
  // it.
  runtime_settings().shell_block = find_shell_block();
  read_colour_settings();
  for (size_t i = 0; i < COLOUR_SETTINGS_SIZE; ++i) ASSERT_EQ(colour_settings()[i], 0x20 + i) << "byte " << i;
  const RuntimeSettings& s = runtime_settings();
  EXPECT_EQ(s.colour_file_name, "C:\\TALV\\COLORS.CTL");
  EXPECT_TRUE(s.insert_mode);
  EXPECT_EQ(s.idle_timeout, 0x1234);
  EXPECT_FALSE(s.sound_on);
  EXPECT_FALSE(s.numlock_managed);
}

TEST_F(Startup, NolocksWithAnyValueSwitchesNumLockOff) {
  const std::vector<const char*> values = {"", "1", "no"};
  // Any value, even an empty string, turns NumLock handling off, so only the variable's presence
  // matters.
  for (const char* value : values) {
    SCOPED_TRACE(value);
    reset();
    ScopedEnv nolocks("NOLOCKS", value);
    read_colour_settings();
    EXPECT_FALSE(runtime_settings().numlock_managed);
  }
}

// Runs `body` in a child whose standard output is a pipe (or a terminal when
// `on_terminal`); gives its exit code and, with the pipe, what it wrote.
struct ChildResult {
  int exit_code = -1;
  std::string out;
};

// Returns exit_code -1 when the pipe or pseudo-terminal cannot be set up or when the child does
// not exit normally.
ChildResult run_in_child(const std::function<int()>& body, bool on_terminal) {
  int fds[2] = {-1, -1};
  int master = -1;
  if (on_terminal) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
  } else if (pipe(fds) != 0) {
    return {};
  }
  // Flushes buffered output so the forked child cannot write it a second time.
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    int out = on_terminal ? open(ptsname(master), O_RDWR | O_NOCTTY) : fds[1];
    // Exit code 99 marks a terminal slave that could not be opened.
    if (out < 0) _exit(99);
    dup2(out, STDOUT_FILENO);
    _exit(body());
  }
  ChildResult result;
  if (!on_terminal) {
    // The parent closes its write end so that read sees end-of-file once the child exits; the pipe
    // is drained before waitpid so a child that fills it cannot block.
    close(fds[1]);
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (master >= 0) close(master);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

TEST_F(Startup, DisplayClassFromTheTerminal) {
  struct Case {
    const char* term;
    const char* talvsc;
    bool on_terminal;
    int display_class;
  };
  const std::vector<Case> cases = {
      {"xterm-256color", nullptr, true, 0},
      {"linux", nullptr, true, 0},
      {"dumb", nullptr, true, MONO_ATTRIBUTES},
      {"vt100", nullptr, true, MONO_ATTRIBUTES},  // terminfo without colours
      {"", nullptr, true, MONO_ATTRIBUTES},
      {"vt100", "YES", true, MONO_ATTRIBUTES},    // TALVSC only clears the retrace wait
      {"xterm", "y", true, 0},
      {"xterm", "N", true, 0},
      {"dumb", nullptr, false, 0},  // no terminal: the screen is never shown, colours kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + (c.on_terminal ? " on a terminal" : " on a pipe"));
    ChildResult r = run_in_child(
        [&] {
          setenv("TERM", c.term, 1);
          if (c.talvsc) setenv("TALVSC", c.talvsc, 1);
          // Seeded with 0xFF, so a detect that never writes display_class cannot pass for class 0.
          runtime_settings().display_class = 0xFF;
          detect_display();
          const RuntimeSettings& s = runtime_settings();
          // Exit code 98 marks a screen geometry other than 80 by 25 on page 0.
          if (s.screen_columns != 80 || s.screen_rows != 25 || s.video_page != 0) return 98;
          return static_cast<int>(s.display_class);
        },
        c.on_terminal);
    EXPECT_EQ(r.exit_code, c.display_class);
  }
}

TEST_F(Startup, PoolSizingAndItsFailureText) {
  struct Case {
    const char* pool_bytes;
    int exit_code;
    std::string out;
  };
  // 46080 bytes is the 25600-byte reserve plus the 20480-byte minimum; a larger pool keeps
  // everything above the reserve, and anything smaller fails with exit code 255 and this text.
  const std::string no_memory = "\r\nNot enough memory to run\r\n";
  const std::vector<Case> cases = {
      {"1000", 255, no_memory},                      // below the reserve
      {"46079", 255, no_memory},                     // reserve plus minimum, less one byte
      {"46080", 0, "pool 20480"},                    // exactly reserve plus minimum
      {"1048576", 0, "pool " + std::to_string(1048576 - 25600)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pool_bytes);
    ChildResult r = run_in_child(
        [&] {
          setenv("TVOR_POOL_BYTES", c.pool_bytes, 1);
          start_runtime(TVOR_PROGRAM_NUMBER);
          std::string line = "pool " + std::to_string(runtime_settings().pool_bytes);
          if (write(STDOUT_FILENO, line.data(), line.size()) < 0) return 97;
          runtime_settings().exit_banner = false;  // the child leaves no version window
          return 0;
        },
        false);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(PoolParagraphs, ReserveMinimumAndMaximum) {
  struct Case {
    uint64_t free_paragraphs;
    int64_t pool;
  };
  // 0x0640 paragraphs is the 25600-byte reserve and 0x0500 the 20480-byte minimum; below their sum
  // the result is -1, from the sum upward it is free minus reserve, capped at
  // POOL_MAXIMUM_PARAGRAPHS.
  const std::vector<Case> cases = {
      {0, -1},
      {0x0640 - 1, -1},
      {0x0640 + 0x0500 - 1, -1},
      {0x0640 + 0x0500, 0x0500},
      {0x0640 + POOL_MAXIMUM_PARAGRAPHS + 100, static_cast<int64_t>(POOL_MAXIMUM_PARAGRAPHS)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pool_paragraphs(c.free_paragraphs), c.pool) << "free " << c.free_paragraphs;
}

TEST_F(Startup, StartRuntimeTakesTheFilesAndRestoresTheBanner) {
  // A one-byte options file sets only collation byte 0 to 0x55, and the 38-byte colour file sets
  // every colour to 0x17.
  tree_.file("CONF/OPTIONS.CTL", bytes_of({0x86, 0xA7, 0x00, 0x00}, 1, 0x55));
  tree_.file("CONF/COLORS.CTL", std::string(38, '\x17'));
  ChildResult r = run_in_child(
      [] {
        setenv("TVOR_POOL_BYTES", "1048576", 1);
        start_runtime(TVOR_PROGRAM_NUMBER);
        const RuntimeSettings& s = runtime_settings();
        // After start-up the console is wanted but not yet set up, and the exit banner is on.
        bool ok = options_block().collation[0] == 0x55 && colour_settings()[9] == 0x17 && s.exit_banner &&
                  s.console_wanted && !s.console_set_up;
        runtime_settings().exit_banner = false;
        return ok ? 0 : 1;
      },
      false);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "") << "start-up alone writes nothing to a pipe";
}

}  // namespace
}  // namespace tvor
