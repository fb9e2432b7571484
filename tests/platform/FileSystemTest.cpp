/*
 * Tests the path helpers that let Windows-style names work on a case-sensitive POSIX file system.
 * WildcardMatch compares patterns without regard to case. The separator helpers accept both slash
 * and backslash. FindMatchingEntries and ResolvePath find the real on-disk case of each path
 * component, and MakeFolder reports why it refuses. Tests that change the working directory hold a
 * CurrentDirectoryGuard, and every file lives in a TempDir.
 */
#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TestSupport.h"

namespace panomix {
namespace {

using test::CurrentDirectoryGuard;
using test::TempDir;
using test::WriteFile;

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

class WildcardMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(WildcardMatchTest, Matches) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
}

// Matching ignores case; ? takes exactly one character, * takes any run including none, and "*.*"
// matches a name with no dot.
INSTANTIATE_TEST_SUITE_P(
    Cases, WildcardMatchTest,
    ::testing::Values(MatchCase{"*.tga", "face1.tga", true}, MatchCase{"*.tga", "FACE1.TGA", true},
                      MatchCase{"*.tga", "face1.tgax", false},
                      MatchCase{"cube?.tga", "cube1.tga", true},
                      MatchCase{"cube?.tga", "cube12.tga", false}, MatchCase{"*", "anything", true},
                      MatchCase{"*.*", "noextension", true}, MatchCase{"a*b*c", "aXXbYYc", true},
                      MatchCase{"a*b*c", "aXXbYY", false}, MatchCase{"exact", "exact", true},
                      MatchCase{"exact", "exac", false}, MatchCase{"**x", "x", true},
                      MatchCase{"*x", "", false}));

TEST(FileSystemTest, FolderAndSeparators) {
  // Both separators count; in "a/b\\c" the last one is the backslash at index 3.
  EXPECT_EQ(LastSeparator("a/b\\c"), 3u);
  EXPECT_EQ(LastSeparator("name"), std::string_view::npos);
  EXPECT_EQ(FolderOf("data\\cubes/demo.ini"), "data\\cubes");
  EXPECT_EQ(FolderOf("demo.ini"), "");
  // A file directly under the root yields an empty folder, the same as a bare name.
  EXPECT_EQ(FolderOf("/demo.ini"), "");
}

TEST(FileSystemTest, MakeAbsoluteJoinsCurrentDirectory) {
  CurrentDirectoryGuard guard;
  TempDir dir;
  ASSERT_TRUE(SetCurrentDirectory(dir.Path()));
  EXPECT_EQ(MakeAbsolute("a/b.ini"), GetCurrentDirectory() + "/a/b.ini");
  // An already absolute path comes back unchanged.
  EXPECT_EQ(MakeAbsolute("/x/y.ini"), "/x/y.ini");
}

TEST(FileSystemTest, FindMatchingEntriesIgnoresCaseAndSorts) {
  TempDir dir;
  WriteFile(dir / "b.TGA", "");
  WriteFile(dir / "a.tga", "");
  WriteFile(dir / "c.txt", "");
  ::mkdir((dir / "d.tga").c_str(), 0755);

  // The pattern uses a backslash separator, and the matches come back in name order whatever their
  // case.
  const std::vector<FoundEntry> found = FindMatchingEntries(dir.Path() + "\\*.tga");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].name, "a.tga");
  EXPECT_EQ(found[1].name, "b.TGA");
  EXPECT_EQ(found[2].name, "d.tga");
  EXPECT_FALSE(found[0].isDirectory);
  EXPECT_TRUE(found[2].isDirectory);

  EXPECT_TRUE(FindMatchingEntries(dir / "*.png").empty());
  // A missing folder gives an empty list rather than an error.
  EXPECT_TRUE(FindMatchingEntries(dir / "missing/*.tga").empty());
}

TEST(FileSystemTest, FindMatchingEntriesResolvesFolderCaseAndRelativePatterns) {
  CurrentDirectoryGuard guard;
  TempDir dir;
  ::mkdir((dir / "Faces").c_str(), 0755);
  WriteFile(dir / "Faces/one.tga", "");
  ASSERT_TRUE(SetCurrentDirectory(dir.Path()));
  // Relative patterns resolve against the current directory, and the folder name's case need not
  // match the disk.
  const std::vector<FoundEntry> found = FindMatchingEntries("faces\\*.TGA");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "one.tga");
}

TEST(FileSystemTest, ResolvePathMatchesComponentsWithoutCase) {
  CurrentDirectoryGuard guard;
  TempDir dir;
  ::mkdir((dir / "Faces").c_str(), 0755);
  WriteFile(dir / "Faces/Cube1.tga", "");
  EXPECT_EQ(ResolvePath(dir.Path() + "\\faces\\CUBE1.tga"), dir / "Faces/Cube1.tga");
  EXPECT_EQ(ResolvePath(dir / "Faces/Cube1.tga"), dir / "Faces/Cube1.tga");

  ASSERT_TRUE(SetCurrentDirectory(dir.Path()));
  EXPECT_EQ(ResolvePath("FACES\\cube1.TGA"), "Faces/Cube1.tga");
  // Each named component takes its on-disk case, while "." and ".." are kept as written and stay
  // relative.
  EXPECT_EQ(ResolvePath(".\\faces\\..\\FACES\\cube1.tga"), "./Faces/../Faces/Cube1.tga");
}

TEST(FileSystemTest, ResolvePathLeavesMissingOrAmbiguousNamesAsWritten) {
  TempDir dir;
  WriteFile(dir / "Same.tga", "");
  WriteFile(dir / "SAME.tga", "");
  // Two entries that differ only in case make the name ambiguous, so it is kept as written.
  EXPECT_EQ(ResolvePath(dir / "same.tga"), dir / "same.tga");
  // Even when a missing name is kept as written, the backslashes still become slashes.
  EXPECT_EQ(ResolvePath(dir.Path() + "\\none\\x.tga"), dir / "none/x.tga");
}

}  // namespace
}  // namespace panomix

namespace panomix {
namespace {

TEST(FileSystemTest, MakeFolderMakesOrKeepsFoldersAndRefusesAnythingElse) {
  const TempDir dir;
  WriteFile(dir / "file", "text");
  ASSERT_EQ(::mkdir((dir / "there").c_str(), 0777), 0);
  ASSERT_EQ(::symlink((dir / "there").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
  struct Case {
    std::string path;
    bool made;
    std::string why;
  };
  // An existing folder or a link to one counts as made. Other failures carry the system's error
  // text, except a plain file, which gets its own message.
  const Case cases[] = {
      {dir / "new", true, ""},
      {dir / "there", true, ""},
      {dir / "link", true, ""},
      {dir / "file", false, "a file that is not a folder has that name; name a folder"},
      {dir / "dangling", false, "File exists"},
      {dir / "missing/new", false, "No such file or directory"},
      {dir / "file/new", false, "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    EXPECT_EQ(MakeFolder(c.path, why), c.made);
    EXPECT_EQ(why, c.why);
    struct stat info {};
    // Success must agree with a folder actually being at the path afterwards.
    EXPECT_EQ(::stat(c.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode), c.made);
  }
  // A failed call on the file's name must leave its contents intact.
  EXPECT_EQ(test::ReadFileText(dir / "file"), "text");
}

}  // namespace
}  // namespace panomix
