// Writing a data file and reading it back: descriptors, records, memos,
// owner scrambling, file statuses and damaged layouts.
#include <gtest/gtest.h>

#include "data_file_fixture.h"
#include "platform/coding.h"
#include "values/dates.h"

namespace tvor {
namespace {

using testing::TempDrive;

class DataFileTest : public TempDrive {};

TEST_F(DataFileTest, RoundTripWithAndWithoutOwner) {
  // Every case writes the same 40-record sample with different flags. Encryption appears only
  // together with an owner.
  struct Case {
    uint16_t flags;
    const char* owner;
  } cases[] = {
      {FILE_MEMO, nullptr},
      {FILE_MEMO | FILE_OWNER, "Secret Owner"},
      {FILE_MEMO | FILE_OWNER | FILE_ENCRYPT, "abc"},
      {0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    testing::write_sample_file("CUST.DAT", c.flags, c.owner, 40);
    FileControl file;
    file.name = "CUST.DAT";
    file.owner_id = c.owner ? c.owner : "";
    // open_data_file turns the owner text given in owner_id into the key.
    ASSERT_EQ(open_data_file(file), STATUS_GOOD);
    EXPECT_TRUE(file.owner_id.empty());  // wiped once the key was made
    const DataFileHeader& h = file.header;
    EXPECT_EQ(h.record_count, 40u);
    // The sample deletes every fourth record, so 10 of the 40 are deleted, and record 40, the last
    // one deleted, heads the deleted chain.
    EXPECT_EQ(h.deleted_count, 10u);
    EXPECT_EQ(h.deleted_head, 40u);
    EXPECT_EQ(h.picture_count, 2);  // "D6" twice merged
    // Data starts just after the header and the descriptor area, so a wrong area size would shift
    // every record.
    EXPECT_EQ(h.data_offset, HEADER_SIZE + descriptor_area_size(file));
    auto fields = field_descriptors(file);
    ASSERT_EQ(fields.size(), 11u);
    // Picture numbers are 1-based indexes into picture_entries, so number 1 is pictures[0], and
    // pictures[1] is picture 2, "N2".
    EXPECT_EQ(fields[3].picture_number, 1);
    EXPECT_EQ(fields[9].picture_number, 1);
    EXPECT_EQ(fields[10].picture_number, 2);
    EXPECT_EQ(fixed_text(fields[6].name, 16), "CUS:PRICE");
    auto pictures = picture_entries(file);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pictures[1].text)), "N2");
    auto keys = key_descriptors(file);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1].key_flags, KEY_DUP | KEY_NOCASE | KEY_NOT_OPT);
    EXPECT_EQ(key_parts(file).size(), 3u);
    EXPECT_EQ(array_descriptors(file)[0].dims[0].count, 3);
    RecordReader reader(file);
    uint32_t n = 0;
    // next returns null at the end. Deleted records are still yielded, so number must equal the
    // running count.
    while (const uint8_t* r = reader.next()) {
      ++n;
      ASSERT_EQ(reader.number(), n);
      std::vector<uint8_t> expect = testing::sample_record(n, n % 4 == 0);
      // Records are compared past their prefix over the 80 data bytes. sample_record's second
      // argument marks the record as deleted.
      EXPECT_EQ(0, std::memcmp(r + RECORD_PREFIX_SIZE, expect.data() + RECORD_PREFIX_SIZE, 80))
          << n;
      EXPECT_EQ(record_is_deleted(r), n % 4 == 0);
      if (c.flags & FILE_MEMO) {
        // Each memo is read into the file's 300-byte memo buffer, which holds blanks after the
        // text. A deleted record reads back as all blanks.
        ASSERT_EQ(read_memo(file.memo_handle.get(), file, r), 0);
        std::string text = n % 4 == 0 ? "" : testing::sample_memo(n);
        text.resize(300, ' ');
        EXPECT_EQ(std::string(reinterpret_cast<char*>(memo_buffer(file)), 300), text) << n;
      }
    }
    EXPECT_EQ(n, 40u);
    EXPECT_FALSE(reader.failed());
    // 85 bytes hold the prefix plus 80 data bytes, as the comparison at offset 5 below assumes.
    std::vector<uint8_t> one(85);
    ASSERT_EQ(read_record(file, 7, one.data()), 0);
    const std::vector<uint8_t> seventh = testing::sample_record(7);
    EXPECT_EQ(0, std::memcmp(one.data() + 5, seventh.data() + 5, 80));
    // 41 is one past the last record, so the read fails with -1.
    EXPECT_EQ(read_record(file, 41, one.data()), -1);
  }
}

TEST_F(DataFileTest, OwnerScramblingCoversExactlyTheListedRanges) {
  testing::write_sample_file("PLAIN.DAT", FILE_OWNER, "key", 0);
  std::vector<uint8_t> b = bytes_of("PLAIN.DAT");
  // Running scramble again with the same key restores the bytes, and every check below relies on
  // that.
  uint16_t key = make_owner_key("key");
  // signature and flags plain
  EXPECT_EQ(get_u16(b.data()), DATA_FILE_SIGNATURE);
  EXPECT_EQ(get_u16(b.data() + 2), FILE_OWNER);
  // first field descriptor: 13 words scrambled, byte 26 plain
  uint8_t field[27];
  std::memcpy(field, b.data() + HEADER_SIZE, 27);
  EXPECT_EQ(field[26], 0);  // picture_number high byte of field 1, plain
  scramble(key, field, 27);
  EXPECT_EQ(field[0], FT_LONG);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field) + 1, 6), "CUS:ID");
  // picture entries: length word plain, text scrambled; arrays plain
  uint32_t pictures = HEADER_SIZE + 11 * 27 + 2 * 19 + 3 * 6;
  EXPECT_EQ(get_u16(b.data() + pictures), 3);
  // The first picture is "D6" with its NUL, three bytes after the 2-byte length.
  uint8_t text[3] = {b[pictures + 2], b[pictures + 3], b[pictures + 4]};
  scramble(key, text, 3);
  EXPECT_EQ(text[0], 'D');
  EXPECT_EQ(text[1], '6');
  EXPECT_EQ(text[2], 0);  // odd last byte stays plain
  // Two picture entries, each a 2-byte length plus 3 text bytes, come before the array
  // descriptors.
  uint32_t arrays = pictures + 5 + 5;
  EXPECT_EQ(get_u16(b.data() + arrays + 2), 1);  // total_dims, never scrambled
  // checksum: unscrambled header sums to its stored value
  uint8_t header[HEADER_SIZE];
  std::memcpy(header, b.data(), HEADER_SIZE);
  // The signature and flags in the first 4 bytes are plain, so only the rest is unscrambled. After
  // that the byte sum must equal the u16 stored at offset 83.
  scramble(key, header + 4, HEADER_SIZE - 4);
  EXPECT_EQ(header_byte_sum(header), get_u16(header + 83));
}

TEST_F(DataFileTest, StatusesOfTheHeaderRead) {
  testing::write_sample_file("OWN.DAT", FILE_OWNER, "right", 3);
  // Locked owner file: the owner check comes before the lock.
  testing::write_sample_file("LOCK.DAT", FILE_OWNER | FILE_LOCKED, "right", 3);
  testing::write_sample_file("MEMO.DAT", FILE_MEMO, nullptr, 3);
  std::vector<uint8_t> old = bytes_of("OWN.DAT");
  put_u16(old.data(), OLD_FORMAT_SIGNATURE);
  // Keeping the old signature on a 20-byte copy shows the signature is judged before size or
  // layout.
  old.resize(20);  // damaged as well: the old signature still wins
  put_bytes("OLD.DAT", old);
  put_bytes("JUNK.DAT", {1, 2, 3, 4});
  std::vector<uint8_t> shorter = bytes_of("MEMO.DAT");
  shorter.resize(shorter.size() - 1);  // the last record lacks a byte
  put_bytes("SHORT.DAT", shorter);
  // The memo is copied whole, so only the data file is at fault.
  put_bytes("SHORT.MEM", bytes_of("MEMO.MEM"));
  testing::write_sample_file("LOG.DAT", 0, nullptr, 1);
  // An empty .LOG beside the data file is enough for STATUS_LOG_FOUND. BADLOG shows the log check
  // wins over a 2-byte data file.
  put_bytes("LOG.LOG", {});
  put_bytes("BADLOG.DAT", {9, 9});
  put_bytes("BADLOG.LOG", {});
  testing::write_sample_file("NOMEMO.DAT", FILE_MEMO, nullptr, 2);
  std::filesystem::remove(host("NOMEMO.MEM"));
  testing::write_sample_file("BADMEMO.DAT", FILE_MEMO, nullptr, 2);
  // A 6-byte memo header whose second byte differs from the 0x4D 0x33 that create_memo_file
  // writes.
  put_bytes("BADMEMO.MEM", {0x4D, 0x34, 0, 0, 0, 0});
  struct Case {
    const char* name;
    const char* owner;
    int status;
  } cases[] = {
      {"OWN.DAT", "right", STATUS_GOOD},
      {"OWN.DAT", "wrong", STATUS_OWNER_INVALID},
      {"OWN.DAT", "", STATUS_OWNER_REQUIRED},
      {"OWN.DAT", "   ", STATUS_OWNER_REQUIRED},
      {"LOCK.DAT", "wrong", STATUS_OWNER_INVALID},
      {"LOCK.DAT", "", STATUS_OWNER_REQUIRED},
      {"LOCK.DAT", "right", STATUS_LOCKED},
      {"OLD.DAT", "", STATUS_OLD_FORMAT},
      {"JUNK.DAT", "", STATUS_INVALID},
      {"SHORT.DAT", "", STATUS_INVALID},
      {"MISSING.DAT", "", STATUS_CANNOT_OPEN},
      {"BAD NAME.DAT", "", STATUS_BAD_PATH},
      {"LOG.DAT", "", STATUS_LOG_FOUND},
      {"BADLOG.DAT", "", STATUS_LOG_FOUND},
      {"NOMEMO.DAT", "", STATUS_NO_MEMO_FILE},
      {"BADMEMO.DAT", "", STATUS_INVALID_MEMO},
  };
  // Each case uses a fresh FileControl. A blank owner counts as none. On any failure the status is
  // stored in file_status as well and both handles are left closed.
  for (const Case& c : cases) {
    FileControl file;
    file.name = c.name;
    file.owner_id = c.owner;
    EXPECT_EQ(open_data_file(file), c.status) << c.name << " owner '" << c.owner << "'";
    EXPECT_EQ(file.file_status, c.status) << c.name;
    if (c.status != STATUS_GOOD) {
      EXPECT_EQ(file.handle.get(), NO_FILE) << c.name;
      EXPECT_EQ(file.memo_handle.get(), NO_FILE) << c.name;
    }
  }
}

TEST_F(DataFileTest, UnlockClearsTheLockOnDisk) {
  testing::write_sample_file("LOCK.DAT", FILE_OWNER | FILE_LOCKED, "right", 3);
  FileControl file;
  file.name = "LOCK.DAT";
  file.owner_id = "right";
  // The open reports STATUS_LOCKED but still leaves enough in file for unlock_data_file to clear
  // the flag on disk.
  ASSERT_EQ(open_data_file(file), STATUS_LOCKED);
  EXPECT_EQ(unlock_data_file(file), 0);
  // owner_id is set again because the previous open wiped it.
  file.owner_id = "right";
  EXPECT_EQ(open_data_file(file), STATUS_GOOD);
  EXPECT_EQ(file.header.record_count, 3u);
}

TEST_F(DataFileTest, EmptyLayoutHasDataAt85) {
  FileControl file;
  // The descriptor lists are left empty, so the descriptor area has size zero.
  make_descriptor_lists(file);
  file.handle.reset(create_file("EMPTY.DAT", 0));
  file.header.data_offset = 999;  // provisional and wrong: corrected
  ASSERT_EQ(write_header_and_descriptors(file), 0);
  EXPECT_EQ(file.header.data_offset, HEADER_SIZE);
  file.handle.reset();
  // Only the header is written.
  EXPECT_EQ(bytes_of("EMPTY.DAT").size(), HEADER_SIZE);
  FileControl again;
  again.name = "EMPTY.DAT";
  EXPECT_EQ(open_data_file(again), STATUS_GOOD);
}

TEST_F(DataFileTest, CreationStampAndOutOfMemory) {
  setenv("SOURCE_DATE_EPOCH", "86399", 1);  // 1 January 1970, 23:59:59
  DataFileHeader h;
  // stamp_creation takes its time from SOURCE_DATE_EPOCH, as the expected date and time show. The
  // variable is unset right after so that nothing else sees it.
  stamp_creation(h);
  unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_EQ(h.created_date, static_cast<uint32_t>(date_from_parts(1, 1, 1970)));
  EXPECT_EQ(h.created_time, static_cast<uint32_t>(time_from_parts(23, 59, 59, 0)));

  testing::write_sample_file("CUST.DAT", FILE_MEMO, nullptr, 3);
  ASSERT_EQ(init_far_pool(600), 0);  // room for a few descriptors, not all
  FileControl file;
  file.name = "CUST.DAT";
  // The open fails while loading descriptors and closes whatever it had already opened.
  EXPECT_EQ(open_data_file(file), STATUS_NO_MEMORY);
  EXPECT_EQ(file.handle.get(), NO_FILE);
  EXPECT_EQ(file.memo_handle.get(), NO_FILE);
}

TEST_F(DataFileTest, ThreeEqualPicturesBecomeOne) {
  FileControl file;
  make_descriptor_lists(file);
  for (const char* p : {"S9", "N5", "S9", "D1", "S9", "N5"}) ASSERT_EQ(add_picture(file, p), 0);
  for (uint16_t n = 1; n <= 6; ++n) {
    FieldDescriptor f;
    f.field_type = FT_PICTURE;
    f.picture_number = n;
    ASSERT_EQ(add_field(file, f), 0);
  }
  // Each duplicate points to the first equal entry, and the surviving entries are renumbered in
  // order. So S9, N5, S9, D1, S9, N5 leaves S9, N5, D1, with references 1,2,1,3,1,2.
  ASSERT_EQ(merge_duplicate_pictures(file), 0);
  std::vector<uint16_t> refs;
  for (const auto& f : field_descriptors(file)) refs.push_back(f.picture_number);
  EXPECT_EQ(refs, (std::vector<uint16_t>{1, 2, 1, 3, 1, 2}));
  auto pictures = picture_entries(file);
  ASSERT_EQ(pictures.size(), 3u);
  EXPECT_STREQ(reinterpret_cast<char*>(pictures[2].text), "D1");
  EXPECT_EQ(file.header.picture_count, 3);
}

// Damaged layouts are refused as status 4 and never read out of bounds.
TEST_F(DataFileTest, DamagedLayoutsAreInvalid) {
  testing::write_sample_file("GOOD.DAT", 0, nullptr, 5);
  const std::vector<uint8_t> good = bytes_of("GOOD.DAT");
  const uint32_t f1 = HEADER_SIZE;           // first field descriptor
  const uint32_t f7 = HEADER_SIZE + 6 * 27;  // the DECIMAL field
  const uint32_t f9 = HEADER_SIZE + 8 * 27;  // the array field
  const uint32_t pic = HEADER_SIZE + 11 * 27 + 2 * 19 + 3 * 6;
  const uint32_t arr = pic + 5 + 5;
  // Each damage writes one value into a copy of the good file. In the header, offset 5 holds the
  // u32 record count, 13 the field count and 19 the record length. In a field descriptor, 17 is
  // the offset within the record, 23 the dim index and 25 the picture number.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"record_length below 5", [](auto& b) { put_u16(b.data() + 19, 4); }},
      {"field past the record", [&](auto& b) { put_u16(b.data() + f1 + 17, 79); }},
      {"decimal wider than field", [&](auto& b) { b[f7 + 21] = 9; }},
      {"real of stored length 4 at the record's end",
       [&](auto& b) {
         put_u16(b.data() + f1 + 17, 76);  // read as 8 bytes it would end at 84 of 80
         b[f1] = FT_REAL;
       }},
      {"array element past the record", [&](auto& b) { put_u16(b.data() + arr + 6, 7); }},
      {"dim_index past the list", [&](auto& b) { put_u16(b.data() + f9 + 23, 2); }},
      {"picture_number past the list", [&](auto& b) { put_u16(b.data() + f1 + 25, 3); }},
      {"picture without zero", [&](auto& b) { b[pic + 4] = 'X'; }},
      {"picture longer than 256", [&](auto& b) { put_u16(b.data() + pic, 300); }},
      {"array of 0 dims", [&](auto& b) { put_u16(b.data() + arr + 2, 0); }},
      {"array of 5 dims", [&](auto& b) { put_u16(b.data() + arr + 2, 5); }},
      {"array dim of count 0", [&](auto& b) { put_u16(b.data() + arr + 6, 0); }},
      {"records past the end", [](auto& b) { put_u32(b.data() + 5, 6); }},
      {"field count past the end", [](auto& b) { put_u16(b.data() + 13, 60000); }},
      {"huge record count", [](auto& b) { put_u32(b.data() + 5, 0xFFFFFFFF); }},
  };
  // Every case starts again from the good bytes, so exactly one thing is damaged.
  for (const Case& c : cases) {
    std::vector<uint8_t> b = good;
    c.damage(b);
    put_bytes("BAD.DAT", b);
    FileControl file;
    file.name = "BAD.DAT";
    EXPECT_EQ(open_data_file(file), STATUS_INVALID) << c.what;
  }
}

TEST_F(DataFileTest, MemoBlocksAndChains) {
  ASSERT_EQ(create_memo_file("M.MEM"), 0);
  // A new memo file is only the 6-byte header: the signature bytes, then a zero free-chain head.
  EXPECT_EQ(bytes_of("M.MEM"), (std::vector<uint8_t>{0x4D, 0x33, 0, 0, 0, 0}));
  FileHandle memo = open_file("M.MEM", OPEN_READ_WRITE);
  uint8_t header[MEMO_HEADER_SIZE];
  encode_memo_header(MemoHeader{}, header);
  struct Case {
    uint32_t length;
    uint32_t blocks;
  } cases[] = {{252, 1}, {253, 2}, {504, 2}, {505, 3}, {1, 1}};
  uint32_t expected_first = 1;
  for (const Case& c : cases) {
    std::string text(c.length, 'x');
    text += std::string(10, ' ');  // trailing blanks are not stored
    uint32_t link = 0;
    ASSERT_EQ(write_memo_text(memo, header, false, 0, reinterpret_cast<const uint8_t*>(text.data()),
                              static_cast<uint32_t>(text.size()), link),
              0);
    EXPECT_EQ(link, expected_first) << c.length;
    expected_first += c.blocks;
    // back starts filled with '?' but must match text with its 10 trailing blanks, so the read
    // pads with blanks.
    std::string back(c.length + 10, '?');
    ASSERT_EQ(read_memo_text(memo, link, false, 0, reinterpret_cast<uint8_t*>(back.data()),
                             static_cast<uint32_t>(back.size())),
              0);
    EXPECT_EQ(back, text) << c.length;
  }
  // Nine blocks follow the header: 1+2+2+3+1.
  EXPECT_EQ(bytes_of("M.MEM").size(), 6u + 256u * (expected_first - 1));
  // The 253-byte memo: second block holds one byte then 251 zeros, next 0.
  std::vector<uint8_t> b = bytes_of("M.MEM");
  // The 253-byte memo starts at block 2 and continues into block 3.
  const uint8_t* second = b.data() + memo_block_offset(3);
  EXPECT_EQ(get_u32(b.data() + memo_block_offset(2)), 3u);
  EXPECT_EQ(get_u32(second), 0u);
  EXPECT_EQ(second[4], 'x');
  for (int i = 5; i < 256; ++i) ASSERT_EQ(second[i], 0) << i;
  // All blanks: nothing written, link unchanged.
  std::string blanks(50, ' ');
  uint32_t link = 77;
  ASSERT_EQ(write_memo_text(memo, header, false, 0, reinterpret_cast<const uint8_t*>(blanks.data()),
                            50, link),
            0);
  EXPECT_EQ(link, 77u);
  // A read shorter than the stored memo takes only the buffer's size; past the end fails.
  char small[5];
  ASSERT_EQ(read_memo_text(memo, 2, false, 0, reinterpret_cast<uint8_t*>(small), 5), 0);
  EXPECT_EQ(std::string(small, 5), "xxxxx");
  // Block 999 lies past the end of the file.
  EXPECT_EQ(read_memo_text(memo, 999, false, 0, reinterpret_cast<uint8_t*>(small), 5), -1);
  close_file(memo);
}

TEST_F(DataFileTest, MemoFreeChainFirstAndTornEndPadded) {
  // Header with free chain 2 -> 1 -> 0 and a torn tail of 17 bytes after two blocks.
  std::vector<uint8_t> b(6 + 2 * 256 + 17, 0);
  // free_head is 2. Block 2 links to 1, and block 1's link stays 0 from the zero fill.
  encode_memo_header({MEMO_SIGNATURE, 2}, b.data());
  put_u32(b.data() + memo_block_offset(2), 1);
  put_bytes("F.MEM", b);
  FileHandle memo = open_file("F.MEM", OPEN_READ_WRITE);
  uint8_t header[MEMO_HEADER_SIZE];
  std::memcpy(header, b.data(), 6);
  // 757 bytes need four blocks: the two free ones, then two appended.
  std::string text(252 * 3 + 1, 'm');
  uint32_t link = 0;
  // The text is written encrypted under key 0x1234 and is read back below with the same key.
  ASSERT_EQ(
      write_memo_text(memo, header, true, 0x1234, reinterpret_cast<const uint8_t*>(text.data()),
                      static_cast<uint32_t>(text.size()), link),
      0);
  close_file(memo);
  std::vector<uint8_t> after = bytes_of("F.MEM");
  // The chain runs 2 -> 1 -> 4 -> 5. Block 3 is the torn tail padded out to a full block and is
  // not part of it.
  EXPECT_EQ(link, 2u);
  EXPECT_EQ(decode_memo_header(after.data()).free_head, 0u);
  EXPECT_EQ(get_u32(after.data() + memo_block_offset(2)), 1u);
  EXPECT_EQ(get_u32(after.data() + memo_block_offset(1)), 4u);  // on to the first appended block
  ASSERT_EQ(after.size(), 6u + 5 * 256u);                       // torn tail padded, blocks 4 and 5
  EXPECT_EQ(after[6 + 2 * 256 + 17], 0);                        // padding
  EXPECT_EQ(get_u32(after.data() + memo_block_offset(4)), 5u);
  EXPECT_EQ(get_u32(after.data() + memo_block_offset(5)), 0u);
  memo = open_file("F.MEM", OPEN_READ);
  std::string back(text.size(), ' ');
  ASSERT_EQ(read_memo_text(memo, link, true, 0x1234, reinterpret_cast<uint8_t*>(back.data()),
                           static_cast<uint32_t>(back.size())),
            0);
  EXPECT_EQ(back, text);
  close_file(memo);
}

}  // namespace
}  // namespace tvor
