// The printer's open never waits: a FIFO nobody reads is refused at once.
#include "platform/printer.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "temp_tree.h"

namespace tvor {
namespace {

TEST(Printer, OpensAFileToAppendToAndRefusesAFifoWithoutReader) {
  testing::TempTree t;
  t.file("PRN.TXT", "before\n");
  ASSERT_EQ(::mkfifo(t.host("PRN.FIFO").c_str(), 0644), 0);
  struct Case {
    std::string setting;
    int expected;
  } cases[] = {{t.host("PRN.TXT"), 0}, {t.host("PRN.FIFO"), -1}, {"", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    Printer printer;
    EXPECT_EQ(printer.open(c.setting), c.expected);
    if (c.expected == 0) {
      EXPECT_EQ(printer.write("line\n"), 0);
      EXPECT_EQ(printer.close(), 0);
    }
  }
  EXPECT_EQ(t.read("PRN.TXT"), "before\nline\n");
}

}  // namespace
}  // namespace tvor
