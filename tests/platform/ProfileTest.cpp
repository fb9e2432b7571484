/*
 * Tests the INI profile reader and writer. Reads ignore case in names, trim blanks, strip matching
 * quotes, accept LF, CRLF and CR line ends, take a UTF-8 or UTF-16 byte order mark and fall back
 * to a default when anything is missing. Loading refuses files over kMaxProfileBytes and anything
 * that is not a regular file, and gives a reason. Writes replace a key's line in place, append to
 * the end of its section or add the section and the file. They keep every other byte and the
 * file's line-end style, and the results are then read back through the same getters.
 */
#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/TestSupport.h"

namespace panomix {
namespace {

using test::ReadFileText;
using test::TempDir;
using test::WriteFile;

struct StringCase {
  const char* name;
  const char* content;
  const char* section;
  const char* key;
  const char* expected;  // with the default "DEF"
};

class ProfileGetStringTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(ProfileGetStringTest, ReadsValue) {
  const StringCase& c = GetParam();
  TempDir dir;
  WriteFile(dir / "t.ini", c.content);
  // "DEF" is the default, so a case expecting it shows the lookup found nothing.
  EXPECT_EQ(ProfileGetString(c.section, c.key, "DEF", dir / "t.ini"), c.expected);
}

// The first matching section and key win. Lines before any section are ignored. Only the first '='
// splits a line, and an unmatched quote is kept as part of the value.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileGetStringTest,
    ::testing::Values(
        StringCase{"plain", "[Cube_1]\nFormat=Uncompressed565\n", "Cube_1", "Format",
                   "Uncompressed565"},
        StringCase{"names_ignore_case", "[cube_1]\nFORMAT=x\n", "CUBE_1", "format", "x"},
        StringCase{"blanks_trimmed", "  [ Cube_1 ]  \n  Format  =  a b  \n", "Cube_1", "Format",
                   "a b"},
        StringCase{"double_quotes", "[S]\nK=\"  quoted  \"\n", "S", "K", "  quoted  "},
        StringCase{"single_quotes", "[S]\nK='q'\n", "S", "K", "q"},
        StringCase{"unmatched_quote_kept", "[S]\nK=\"q\n", "S", "K", "\"q"},
        StringCase{"crlf", "[S]\r\nK=v\r\nL=w\r\n", "S", "L", "w"},
        StringCase{"byte_order_mark", "\xEF\xBB\xBF[S]\nK=v\n", "S", "K", "v"},
        StringCase{"comment_line", "[S]\n;K=commented\nK=real\n", "S", "K", "real"},
        StringCase{"first_key_wins", "[S]\nK=one\nk=two\n", "S", "K", "one"},
        StringCase{"first_section_wins", "[S]\nK=one\n[s]\nK=two\n", "S", "K", "one"},
        StringCase{"key_in_other_section", "[A]\nK=v\n[B]\n", "B", "K", "DEF"},
        StringCase{"missing_key", "[S]\nK=v\n", "S", "X", "DEF"},
        StringCase{"missing_section", "[S]\nK=v\n", "T", "K", "DEF"},
        StringCase{"empty_value", "[S]\nK=\n", "S", "K", ""},
        StringCase{"before_any_section", "K=v\n[S]\n", "S", "K", "DEF"},
        StringCase{"equals_in_value", "[S]\nK=a=b\n", "S", "K", "a=b"},
        StringCase{"backslash_path", "[S]\nBasenameTGA=faces\\cube*.tga\n", "S", "BasenameTGA",
                   "faces\\cube*.tga"},
        StringCase{"no_final_line_break", "[S]\nK=v", "S", "K", "v"},
        StringCase{"cr_only", "[A]\rK=a\r[S]\rK=v\rL=w\r", "S", "L", "w"}),
    [](const auto& info) { return std::string(info.param.name); });

// UTF-16 as Windows editors save it, with its byte order mark, either byte order.
TEST(ProfileTest, ReadsUtf16WithByteOrderMark) {
  const std::u16string text = u"[Cube_1]\r\nBasenameTGA=faces\\w\u00fcrfel*.tga\r\n";
  for (const bool little : {true, false}) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    // The byte order mark comes first, then each UTF-16 unit in the chosen byte order.
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t unit : text) {
      const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
      bytes += little ? std::string{low, high} : std::string{high, low};
    }
    TempDir dir;
    WriteFile(dir / "t.ini", bytes);
    // The reader returns UTF-8, so ü comes back as the bytes C3 BC.
    EXPECT_EQ(ProfileGetString("Cube_1", "BasenameTGA", "DEF", dir / "t.ini"),
              "faces\\w\xC3\xBCrfel*.tga");
  }
}

TEST(ProfileTest, RefusesFilesThatAreNoIniWithAReason) {
  TempDir dir;
  // "big.ini" exceeds the cap by 8 bytes, since the 8-byte header comes on top of a full cap of
  // filler; "limit.ini" is exactly the cap.
  WriteFile(dir / "big.ini", "[S]\nK=v\n" + std::string(kMaxProfileBytes, ';'));
  WriteFile(dir / "limit.ini", "[S]\nK=v\n" + std::string(kMaxProfileBytes - 8, ';'));
  struct Case {
    const char* name;
    std::string path;
    bool loads;
    const char* problem;
  };
  const Case cases[] = {
      {"larger than the cap", dir / "big.ini", false, "the file is larger than 4 MiB"},
      {"exactly the cap", dir / "limit.ini", true, ""},
      {"a folder", dir.Path(), false, "not a regular file"},
      {"a device", "/dev/null", false, "not a regular file"},
      {"missing", dir / "missing.ini", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Profile profile;
    EXPECT_EQ(profile.Load(c.path), c.loads);
    // Only the prefix of the problem text is compared. A missing file fails with no problem text.
    EXPECT_EQ(profile.LoadProblem().substr(0, std::strlen(c.problem)), c.problem);
    // After a failed load every lookup falls back to its default.
    EXPECT_EQ(profile.GetString("S", "K", "DEF"), c.loads ? "v" : "DEF");
  }
}

TEST(ProfileTest, MissingFileGivesDefaults) {
  TempDir dir;
  EXPECT_EQ(ProfileGetString("S", "K", "none", dir / "absent.ini"), "none");
  EXPECT_EQ(ProfileGetInt("S", "K", 256, dir / "absent.ini"), 256);
}

TEST(ProfileTest, LongValuesAreKeptWhole) {
  TempDir dir;
  const std::string path(300, 'p');
  WriteFile(dir / "t.ini", "[S]\nK=" + path + "\n");
  EXPECT_EQ(ProfileGetString("S", "K", "", dir / "t.ini"), path);
}

struct IntCase {
  const char* value;  // null: key missing
  std::int32_t expected;
};

class ProfileGetIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(ProfileGetIntTest, ReadsSignAndLeadingDigits) {
  const IntCase& c = GetParam();
  TempDir dir;
  WriteFile(dir / "t.ini", c.value ? std::string("[S]\nK=") + c.value + "\n" : "[S]\n");
  EXPECT_EQ(ProfileGetInt("S", "K", 77, dir / "t.ini"), c.expected) << (c.value ? c.value : "-");
}

// Only a sign and leading digits are read, so "3.9" gives 3. Text with no digits gives 0, while an
// empty value gives the default. Out-of-range values saturate to the int32 limits, and quotes are
// stripped first.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileGetIntTest,
                         ::testing::Values(IntCase{nullptr, 77}, IntCase{"", 77}, IntCase{"12", 12},
                                           IntCase{"+12", 12}, IntCase{"-1", -1},
                                           IntCase{"12abc", 12}, IntCase{"abc", 0}, IntCase{"-", 0},
                                           IntCase{"3.9", 3}, IntCase{"\"5\"", 5},
                                           IntCase{"99999999999", 2147483647},
                                           IntCase{"-99999999999", -2147483647 - 1}));

TEST(ProfileTest, WriteReplacesValueInPlaceAndKeepsEveryOtherByte) {
  TempDir dir;
  const std::string before =
      "; settings\r\n[Other]\r\nX = 1\r\n\r\n[Defaults]\r\n  iniFileName = old "
      "\r\nKeep=yes\r\n";
  WriteFile(dir / "p.ini", before);
  // The key matches without regard to case. Its whole line is rewritten with the key as passed and
  // no blanks, the CRLF is kept and all other bytes stay as they were.
  ASSERT_TRUE(ProfileWriteString("Defaults", "IniFileName", "/new/path.ini", dir / "p.ini"));
  EXPECT_EQ(ReadFileText(dir / "p.ini"),
            "; settings\r\n[Other]\r\nX = 1\r\n\r\n[Defaults]\r\nIniFileName=/new/path.ini\r\n"
            "Keep=yes\r\n");
}

TEST(ProfileTest, WriteAppendsKeyAtEndOfItsSection) {
  TempDir dir;
  WriteFile(dir / "p.ini", "[A]\nK=1\n\n[B]\nL=2\n");
  ASSERT_TRUE(ProfileWriteString("a", "New", "v", dir / "p.ini"));
  // The new line goes after the section's last key, before the blank line that separates it from
  // the next section.
  EXPECT_EQ(ReadFileText(dir / "p.ini"), "[A]\nK=1\nNew=v\n\n[B]\nL=2\n");
}

TEST(ProfileTest, WriteCreatesSectionAndFile) {
  TempDir dir;
  // A missing file is created, with LF line ends.
  ASSERT_TRUE(ProfileWriteString("Defaults", "IniFileName", "a.ini", dir / "new.ini"));
  EXPECT_EQ(ReadFileText(dir / "new.ini"), "[Defaults]\nIniFileName=a.ini\n");
  ASSERT_TRUE(ProfileWriteString("Other", "K", "v", dir / "new.ini"));
  // A new section goes at the end of the file.
  EXPECT_EQ(ReadFileText(dir / "new.ini"), "[Defaults]\nIniFileName=a.ini\n[Other]\nK=v\n");
  EXPECT_EQ(ProfileGetString("Defaults", "IniFileName", "", dir / "new.ini"), "a.ini");
}

TEST(ProfileTest, WriteAfterLastLineWithoutLineBreak) {
  TempDir dir;
  WriteFile(dir / "p.ini", "[A]\nK=1");
  ASSERT_TRUE(ProfileWriteString("A", "L", "2", dir / "p.ini"));
  // A line break is added after the last line before the new key is written.
  EXPECT_EQ(ReadFileText(dir / "p.ini"), "[A]\nK=1\nL=2\n");
}

// A file of CR line ends gets lines ending alike, so that it still reads as one of CR
// line ends, every key of it as before and the new one too; and a last line ending in a
// CR alone is no line break in a file of LF line ends.
TEST(ProfileTest, WriteKeepsAFileOfCrLineEndsReadable) {
  struct Case {
    const char* before;
    const char* section;
    const char* after;
  };
  const Case cases[] = {
      {"[A]\rK=1\r", "A", "[A]\rK=1\rL=2\r"},
      {"[A]\rK=1\r", "B", "[A]\rK=1\r[B]\rL=2\r"},
      {"[A]\rK=1", "A", "[A]\rK=1\rL=2\r"},
      // A file of LF line ends whose last line ends in a CR alone.
      {"[A]\nK=1\r", "A", "[A]\nK=1\r\nL=2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section + std::string(" in ") + c.before);
    TempDir dir;
    WriteFile(dir / "p.ini", c.before);
    ASSERT_TRUE(ProfileWriteString(c.section, "L", "2", dir / "p.ini"));
    EXPECT_EQ(ReadFileText(dir / "p.ini"), c.after);
    // Keys that were already there must still read back after the write.
    EXPECT_EQ(ProfileGetString("A", "K", "", dir / "p.ini"), "1");
    EXPECT_EQ(ProfileGetString(c.section, "L", "", dir / "p.ini"), "2");
  }
}

TEST(ProfileTest, SectionNamesComeTrimmedInTheirOrder) {
  Profile profile;
  // Names are trimmed and duplicates are kept in file order; a commented-out header does not
  // count.
  profile.Parse("[ Cube_1 ]\nA=1\n[palette_1]\n; [not]\n[Cube_1]\n");
  const std::vector<std::string_view> expected = {"Cube_1", "palette_1", "Cube_1"};
  EXPECT_EQ(profile.SectionNames(), expected);
}

TEST(ProfileTest, WriteIntoMissingFolderFails) {
  TempDir dir;
  // The write fails without creating the missing folders.
  EXPECT_FALSE(ProfileWriteString("A", "K", "v", dir / "no/such/folder.ini"));
}

}  // namespace
}  // namespace panomix
