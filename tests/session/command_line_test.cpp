#include "session/entry/command_line.h"
#include "session/entry/run_options.h"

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

TEST(CommandLine, ArgvJoin) {
  char a0[] = "tvor", a1[] = "my prog.tal", a2[] = "x,y", a3[] = "P=Secret7", a4[] = "";
  char* argv[] = {a0, a1, a2, a3, a4};
  std::vector<TailOrigin> origins;
  const std::string tail = command_tail_from_argv(5, argv, &origins);
  EXPECT_EQ(tail, "\"my prog.tal\" x,y P=Secret7 \"\"");
  ASSERT_EQ(origins.size(), tail.size());
  for (size_t k = 0; k < tail.size(); ++k) {
    const TailOrigin& from = origins[k];
    if (from.element == 0) {
      EXPECT_TRUE(tail[k] == ' ' || tail[k] == '"') << k;  // added by the joining
    } else {
      EXPECT_EQ(tail[k], argv[from.element][from.offset]) << k;
    }
  }
}

// The argument area after the command line is read, as `ps` would show it:
// argv[1..] with every zero byte written as '~'.
std::vector<std::string> shown_arguments(const std::vector<std::string>& storage) {
  std::vector<std::string> shown;
  for (size_t i = 1; i < storage.size(); ++i) {
    std::string text = storage[i];
    for (char& c : text)
      if (c == '\0') c = '~';
    shown.push_back(text);
  }
  return shown;
}

// The entry's reading of a host command line: the long options and the
// short forms of help taken out ("--" ends them), then the slots filled. Every
// character that went into the P slot, and every unknown option (which may be
// an owner ID), is overwritten in the argument area; nothing else is.
TEST(CommandLine, EntryReadsTheLineAndLeavesNoOwnerIdInTheArgumentArea) {
  const std::string long_id = "P=" + std::string(300, 'k');
  struct Case {
    std::vector<std::string> args;
    int options_result;
    bool help;
    const char* owner_slot;                  // what the P slot holds
    std::vector<std::string> argument_area;  // afterwards, zero bytes as '~'
  } cases[] = {
      {{"S", "L", "I", "O", "Zq7Secret", "/V"}, 0, false, "Zq7Secret",
       {"S", "L", "I", "O", "~~~~~~~~~", "/V"}},
      // An owner ID that starts with "--" after the "--" that ends the options.
      {{"S", "L", "I", "O", "--", "--Zq7Secret", "/V"}, 0, false, "--Zq7Secret",
       {"S", "L", "I", "O", "--", "~~~~~~~~~~~", "/V"}},
      // Without it, the same word is an unknown option: refused, wiped all the same.
      {{"S", "L", "I", "O", "--Zq7Secret", "/V"}, -1, false, "",
       {"S", "L", "I", "O", "~~~~~~~~~~~", "/V"}},
      {{"P=--x", "S", "L"}, 0, false, "--x", {"P=~~~", "S", "L"}},
      {{"PASSWORD=a,b", "S"}, 0, false, "a", {"PASSWORD=~,b", "S"}},
      // A keyed P overwritten by a later one was an owner ID too.
      {{"P=first", "P=second"}, 0, false, "second", {"P=~~~~~", "P=~~~~~~"}},
      // The ID equal to another argument: only the P slot's copy goes.
      {{"CUST", "CUSTOMERS", "CUST.DAT", "CUST.DAT", "CUST"}, 0, false, "CUST",
       {"CUST", "CUSTOMERS", "CUST.DAT", "CUST.DAT", "~~~~"}},
      {{"a,b,c,d,Zq7,/V"}, 0, false, "Zq7", {"a,b,c,d,~~~,/V"}},
      {{"S", "L", "I", "O", "my owner id"}, 0, false, "my owner id",
       {"S", "L", "I", "O", "~~~~~~~~~~~"}},
      // Quotes inside arguments: they stay, the ID's characters go, across arguments too.
      {{"S", "L", "I", "O", "x\"yz\"w"}, 0, false, "xyz", {"S", "L", "I", "O", "~\"~~\"w"}},
      {{"P=\"a", "b\"", "S"}, 0, false, "a b", {"P=\"~", "~\"", "S"}},
      {{long_id}, 0, false, "", {"P=" + std::string(300, '~')}},
      {{"-h"}, 0, true, "", {"-h"}},
      {{"-?", "S", "L"}, 0, true, "", {"-?", "S", "L"}},
      {{"S", "L", "/?"}, 0, true, "", {"S", "L", "/?"}},
      // After "--" they are what the slots make of them; "/V?" stays a switch
      // (silent batch), but with more than slot letters in it.
      {{"--", "-h", "L"}, 0, false, "", {"--", "-h", "L"}},
      {{"S", "L", "/V?"}, 0, false, "", {"S", "L", "/~~"}},
      // An owner ID typed as a switch sets what slot letters it holds and goes.
      {{"S", "L", "I", "O", "/x7zq"}, 0, false, "", {"S", "L", "I", "O", "/~~~~"}},
      {{"S", "L", "/SV", "/v"}, 0, false, "", {"S", "L", "/SV", "/v"}},
      {{"S", "L", "--plan"}, 0, false, "", {"S", "L", "--plan"}},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a.substr(0, 20) + " ";
    SCOPED_TRACE(line);
    std::vector<std::string> storage = {"tvor"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(storage.size());
    RunOptions options;
    std::string error;
    EXPECT_EQ(take_run_options(argc, argv.data(), options, error), c.options_result);
    CommandSlots slots;
    ASSERT_EQ(parse_arguments(argc, argv.data(), slots), 0);
    EXPECT_EQ(options.help, c.help);
    const std::string expected_owner = c.args.front() == long_id ? std::string(OWNER_ID_MAX, 'k')
                                                                 : std::string(c.owner_slot);
    EXPECT_EQ(slots.value[SLOT_P], expected_owner);
    EXPECT_EQ(shown_arguments(storage), c.argument_area);
    // No message names an argument.
    EXPECT_EQ(error.find("Zq7"), std::string::npos) << error;
  }
}

TEST(CommandLine, TooManyArgumentsLeaveNoneInTheArgumentArea) {
  std::vector<std::string> storage = {"tvor"};
  for (int i = 1; i <= 19; ++i) storage.push_back("a" + std::to_string(i));
  std::vector<char*> argv;
  for (std::string& a : storage) argv.push_back(a.data());
  CommandSlots slots;
  EXPECT_EQ(parse_arguments(static_cast<int>(argv.size()), argv.data(), slots), -1);
  for (const std::string& shown : shown_arguments(storage))
    EXPECT_EQ(shown.find_first_not_of('~'), std::string::npos) << shown;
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
