// A secret read from the environment leaves it, bytes included.
#include "platform/secret_wipe.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/host_env.h"

namespace tvor {
namespace {

// The entry lies in memory of the test's own, as a started process's entries
// lie in its first environment block: what take_secret_env leaves there is
// what others would see.
TEST(SecretEnvironment, TakenOutAndOverwrittenWhereItLay) {
  char entry[] = "TVOR_TEST_SECRET=--Zq7Secret";
  ASSERT_EQ(::putenv(entry), 0);
  EXPECT_EQ(take_secret_env("TVOR_TEST_SECRET"), "--Zq7Secret");
  EXPECT_EQ(std::string(entry, sizeof entry - 1), std::string(sizeof entry - 1, '\0'));
  EXPECT_EQ(std::getenv("TVOR_TEST_SECRET"), nullptr);
  EXPECT_EQ(take_secret_env("TVOR_TEST_SECRET"), std::nullopt);
  // A name that only begins like it is another variable, left alone.
  char longer[] = "TVOR_TEST_SECRET_NOT=x";
  ASSERT_EQ(::putenv(longer), 0);
  EXPECT_EQ(take_secret_env("TVOR_TEST_SECRET"), std::nullopt);
  EXPECT_STREQ(std::getenv("TVOR_TEST_SECRET_NOT"), "x");
  ::unsetenv("TVOR_TEST_SECRET_NOT");
}

TEST(SecretWipe, ClearsTextAndBytes) {
  std::string text = "Zq7Secret";
  const char* bytes = text.data();
  wipe_secret(text);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(std::string(bytes, 9), std::string(9, '\0'));  // same buffer, still owned
}

}  // namespace
}  // namespace tvor
