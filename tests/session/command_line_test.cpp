#include "session/command_line.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tvor {
namespace {

TEST(CommandLine, Tokeniser) {
  struct Case {
    const char* tail;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"  a   b ", {"a", "b"}},
      {"a,b", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {"a ,b", {"a", "", "b"}},
      {",a", {"", "a"}},
      {"\"a b,c\" d", {"a b,c", "d"}},
      {"x\"a b\"y", {"xa b", "y"}},  // the closing quote ends the argument
      {"\"open quote runs on", {"open quote runs on"}},
      {"a\tb\x01" "c", {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args;
    EXPECT_EQ(tokenise_command_tail(c.tail, args), 0) << c.tail;
    EXPECT_EQ(args, c.args) << c.tail;
  }
}

TEST(CommandLine, EighteenArgumentsPassTheNineteenthFails) {
  std::string tail;
  for (int i = 1; i <= 18; ++i) tail += "a" + std::to_string(i) + " ";
  std::vector<std::string> args;
  EXPECT_EQ(tokenise_command_tail(tail, args), 0);
  EXPECT_EQ(args.size(), 18u);
  EXPECT_EQ(tokenise_command_tail(tail + "x", args), -1);
  EXPECT_EQ(tokenise_command_tail(std::string(18, ','), args), 0);
  EXPECT_EQ(tokenise_command_tail(std::string(19, ','), args), -1);  // empty ones count
  CommandSlots slots;
  EXPECT_EQ(parse_command_tail(tail + "x", slots), -1);
}

TEST(CommandLine, SlotsByPositionKeyAndSwitch) {
  struct Case {
    const char* tail;
    std::array<const char*, SLOT_COUNT> slots;  // S L I O P V
  } cases[] = {
      {"", {"", "", "", "", "", ""}},
      {"prog.tal cust", {"prog.tal", "cust", "", "", "", ""}},
      {"prog.tal cust /v", {"prog.tal", "cust", "", "", "", " "}},
      {"/sv", {" ", "", "", "", "", " "}},
      {"/X", {"", "", "", "", "", ""}},
      {"prog,,cust.dat", {"prog", "", "cust.dat", "", "", ""}},
      {"o=out.dat prog lab", {"prog", "lab", "", "out.dat", "", ""}},
      {"S=", {" ", "", "", "", "", ""}},
      {"SOURCE=a.tal label=x", {"a.tal", "x", "", "", "", ""}},
      {"s=a s=b", {"b", "", "", "", "", ""}},
      {"Secret x", {"Secret", "x", "", "", "", ""}},
      {"a b c d OwnerId v extra", {"a", "b", "c", "d", "OwnerId", "v"}},
      {"p=MyOwner a", {"a", "", "", "", "MyOwner", ""}},
      {"\"my prog.tal\" lab", {"my prog.tal", "lab", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    CommandSlots slots;
    ASSERT_EQ(parse_command_tail(c.tail, slots), 0) << c.tail;
    for (int s = 0; s < SLOT_COUNT; ++s) EXPECT_EQ(slots.value[s], c.slots[s]) << c.tail << " slot " << s;
  }
  CommandSlots slots;
  parse_command_tail(std::string(100, 'A') + " " + "P=" + std::string(300, 'k'), slots);
  EXPECT_EQ(slots.value[SLOT_S].size(), SLOT_VALUE_MAX);
  EXPECT_EQ(slots.value[SLOT_P].size(), OWNER_ID_MAX);
}

TEST(CommandLine, TakeOverChoosesTheRunMode) {
  struct Case {
    const char* tail;
    int result;
    bool automatic, silent;
    const char* label;
  } cases[] = {
      {"", 0, false, false, ""},
      {"prog.tal", 0, false, false, ""},
      {"prog.tal cust", 0, true, false, "CUST"},
      {"prog.tal cust /V", 0, true, true, "CUST"},
      {"/V", EXIT_BATCH_FAILED, false, false, ""},
      {"prog.tal /V", EXIT_BATCH_FAILED, false, false, ""},
      {"L=cust /V", EXIT_BATCH_FAILED, false, false, "CUST"},
      {"prog a_label_longer_than_16 /v", 0, true, true, "A_LABEL_LONGER_T"},
  };
  for (const auto& c : cases) {
    CommandSlots slots;
    ASSERT_EQ(parse_command_tail(c.tail, slots), 0);
    StartValues start;
    EXPECT_EQ(take_over_slots(slots, start), c.result) << c.tail;
    EXPECT_EQ(start.automatic_run, c.automatic) << c.tail;
    EXPECT_EQ(start.silent_batch, c.silent) << c.tail;
    EXPECT_EQ(start.run_through, c.silent) << c.tail;
    EXPECT_EQ(start.label, c.label) << c.tail;
  }
}

TEST(CommandLine, TakeOverNamesAndOwnerId) {
  CommandSlots slots;
  parse_command_tail("prog.tal cust in.dat out.dat MixedCase", slots);
  StartValues start;
  ASSERT_EQ(take_over_slots(slots, start, "SHELL.TAL", "EnvOwner"), 0);
  EXPECT_EQ(start.source, "PROG.TAL");
  EXPECT_EQ(start.input, "IN.DAT");
  EXPECT_EQ(start.output, "OUT.DAT");
  EXPECT_TRUE(start.source_from_command_line && start.input_from_command_line &&
              start.output_from_command_line);
  EXPECT_EQ(start.owner_id, "MixedCase");
  EXPECT_EQ(slots.value[SLOT_P], "");

  CommandSlots empty;
  StartValues from_shell;
  ASSERT_EQ(take_over_slots(empty, from_shell, "shell.tal", "EnvOwner"), 0);
  EXPECT_EQ(from_shell.source, "SHELL.TAL");
  EXPECT_FALSE(from_shell.source_from_command_line);
  EXPECT_EQ(from_shell.owner_id, "EnvOwner");
}

TEST(CommandLine, ArgvJoinAndWipe) {
  char a0[] = "tvor", a1[] = "my prog.tal", a2[] = "x,y", a3[] = "P=Secret7", a4[] = "";
  char* argv[] = {a0, a1, a2, a3, a4};
  EXPECT_EQ(command_tail_from_argv(5, argv), "\"my prog.tal\" x,y P=Secret7 \"\"");
  wipe_from_argv(5, argv, "Secret7");
  EXPECT_EQ(std::memcmp(a3, "P=\0\0\0\0\0\0\0", 10), 0);
  EXPECT_STREQ(a1, "my prog.tal");
}

TEST(CommandLine, VersionQuery) {
  CommandSlots slots;
  parse_command_tail("!", slots);
  EXPECT_TRUE(is_version_query(slots));
  parse_command_tail("x !", slots);
  EXPECT_FALSE(is_version_query(slots));
  EXPECT_EQ(version_line(), "The TALVORA Voren - Version 2.1 Release 2110\r\n");
}

}  // namespace
}  // namespace tvor
