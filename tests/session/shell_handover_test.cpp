// The ShellBlock hand-overs with an in-process block and callback: F2 to F10
// to the shell's callback, the names after a compile, the hand-over after
// compile errors; without a block nothing is touched.
#include "session/entry/shell_handover.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/coding.h"
#include "platform/shell_area.h"
#include "runtime/screen/screen.h"
#include "runtime/startup/runtime_settings.h"

namespace tvor {
namespace {

// Holds the keys the callback received, in order. g_answer is the value the callback returns.
std::vector<uint16_t> g_called;
int16_t g_answer = -1;
// Writes on row 1 so the tests can check that the screen is restored after the callback returns.
int16_t shell(uint16_t key) {
  g_called.push_back(key);
  put_text("SHELL DREW HERE", 1, 1, 0, 0x07, TF_ATTR);
  return g_answer;
}

class ShellBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_settings() = RuntimeSettings{};
    reset_screen();
    // The block is zero-filled at its minimum size, with only the signature in its first two
    // bytes.
    block.assign(SHELL_BLOCK_MIN_SIZE, 0);
    put_u16(block.data(), SHELL_BLOCK_SIGNATURE);
    install_shell_block(block.data(), block.size(), shell);
    // The setting is taken from the lookup after installing, so the code under test sees the block
    // installed here.
    runtime_settings().shell_block = find_shell_block();
    g_called.clear();
    g_answer = -1;
  }
  void TearDown() override {
    // Uninstalling leaves no block behind for the ShellBlockAbsent test.
    install_shell_block(nullptr, 0, nullptr);
    runtime_settings() = RuntimeSettings{};
  }
  std::vector<uint8_t> block;
};

TEST_F(ShellBlockTest, FunctionKeysGoToTheShellWhichMayDecline) {
  put_text("the form", 5, 29, 0, 0x1F, TF_ATTR);
  const std::string row1 = screen_row_text(1);
  struct Case {
    uint16_t key;
    uint16_t returned;
    bool called;
  };
  // With g_answer at -1 the shell declines 0x802, 0x80A and 0xE05, and shell_key swallows them by
  // returning 0. 0x801, 0x80B, 0xE01 and 'a' come back unchanged and never reach the callback.
  const Case cases[] = {
      {0x802, 0, true},      {0x80A, 0, true},      {0xE05, 0, true},  // declined: swallowed
      {0x801, 0x801, false}, {0x80B, 0x80B, false}, {0xE01, 0xE01, false}, {'a', 'a', false},
  };
  for (const Case& c : cases) {
    g_called.clear();
    EXPECT_EQ(shell_key(c.key), c.returned) << std::hex << c.key;
    EXPECT_EQ(!g_called.empty(), c.called) << std::hex << c.key;
  }
  // The last answer, -1, is stored in the 16-bit result field as 0xFFFF.
  EXPECT_EQ(get_u16(block.data() + SHELL_RESULT_OFFSET), 0xFFFF) << "the result is stored";
  // Row 1 matches the earlier copy even though the callback wrote there.
  EXPECT_EQ(screen_row_text(1), row1) << "the screen comes back after the callback";
  EXPECT_EQ(screen_row_text(5).substr(28, 8), "the form");
}

TEST_F(ShellBlockTest, AnAcceptedKeyEndsTheProgramWithZero) {
  g_answer = 3;
  // An answer of 3 (not negative) makes shell_key end the process with code 0. EXPECT_EXIT runs it
  // in a child process, so the test binary survives.
  EXPECT_EXIT(shell_key(0x803), ::testing::ExitedWithCode(0), "");
}

TEST_F(ShellBlockTest, NamesAfterACompileAndTheHandOverAfterErrors) {
  // Trailing blanks are cut off both names before they are stored in the block.
  tell_shell_compiled("C:\\SRC\\CUST.TAL   ", "CUSTOMERS       ");
  EXPECT_STREQ(reinterpret_cast<char*>(block.data() + SHELL_SOURCE_OFFSET), "C:\\SRC\\CUST.TAL");
  EXPECT_STREQ(reinterpret_cast<char*>(block.data() + SHELL_LABEL_OFFSET), "CUSTOMERS");
  // The take-over byte stays 0 after a plain compile notice and becomes 1 only after the hand-over
  // below.
  EXPECT_EQ(block[SHELL_TAKE_OVER_OFFSET], 0);
  g_answer = 7;
  hand_over_after_errors("BAD.TAL", "BADFILE");
  EXPECT_EQ(g_called, std::vector<uint16_t>{SHELL_CORRECT_ERRORS_KEY});
  EXPECT_EQ(get_u16(block.data() + SHELL_RESULT_OFFSET), 7);
  EXPECT_EQ(block[SHELL_TAKE_OVER_OFFSET], 1);
  EXPECT_STREQ(reinterpret_cast<char*>(block.data() + SHELL_SOURCE_OFFSET), "BAD.TAL");
}

// No fixture is used here, so the default settings hold no block. The key passes through unchanged
// and the callback is never reached.
TEST(ShellBlockAbsent, KeysPassAndNothingIsCalled) {
  runtime_settings() = RuntimeSettings{};
  g_called.clear();
  EXPECT_EQ(shell_key(0x805), 0x805);
  hand_over_after_errors("BAD.TAL", "BADFILE");
  EXPECT_TRUE(g_called.empty());
}

}  // namespace
}  // namespace tvor
