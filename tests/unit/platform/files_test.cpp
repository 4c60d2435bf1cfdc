/*
 * Checks the file and path functions on real files in temporary directories. Several results
 * depend on whether a file is still open, so the order of closing, renaming and removing matters.
 * Names with non-ASCII letters check that paths survive the trip to the system and back.
 */
#include "platform/files.h"

#include "platform/environment.h"
#include "support/support.h"

namespace tavrin::platform {
namespace {

using test::error_of;
using testing::HasSubstr;

TEST(Files, ANewFileOverwritesNothingAndCannotBeClaimedWhileOpen) {
  const test::TempDir dir;
  std::optional<File> held = File::create_new(dir / "log");
  held->write("one");
  EXPECT_THAT(error_of([&] { return File::create_new(dir / "log"); }), HasSubstr("(os error "));
  // The open handle alone must block this rename; the same call succeeds after the reset below
  // closes it.
  EXPECT_NE(error_of([&] { rename_unless_held(dir / "log", dir / "claim"); }), test::no_error);
  EXPECT_EQ(read_file(dir / "log"), "one");

  held.reset();
  rename_unless_held(dir / "log", dir / "claim");
  EXPECT_EQ(list_directory(dir.path()), std::vector{dir / "claim"});
}

TEST(Files, AnOpenFileKnowsItsOwnStatusAfterItsNameIsGone) {
  const test::TempDir dir;
  write_file(dir / "log", "four");
  const File file = File::open(dir / "log");
  EXPECT_TRUE(remove_file(dir / "log"));
  // The status comes from the open handle, so it needs no name.
  EXPECT_EQ(file.status().size, 4U);
  EXPECT_EQ(file.status().type, FileType::Regular);
}

TEST(Path, IsTakenApartByComponent) {
  const Path folder = temp_dir() / "é";
  EXPECT_EQ((folder / "ü.txt").filename(), "ü.txt");
  EXPECT_EQ((folder / "ü.txt").parent_path(), folder);
  EXPECT_TRUE((folder / "a").is_within(folder));
  // The name only begins with the folder's text, so a plain prefix comparison would get this
  // wrong.
  EXPECT_FALSE(folder.with_suffix("x").is_within(folder));
  EXPECT_FALSE((folder / ".." / "a").is_within(folder));
}

TEST(Files, ReplacingReadingAndRemoving) {
  const test::TempDir dir;
  const Path file = dir / "a" / "ü" / "file";
  EXPECT_EQ(read_text_file_if_exists(file), std::nullopt);
  create_directories(file.parent_path());
  write_file(file, "old");
  // The byte 0xFF occurs nowhere in valid UTF-8.
  write_file(dir / "new", "\xFF");
  copy_permissions(file, dir / "new");
  rename_replacing(dir / "new", file);
  EXPECT_EQ(file_status(file)->size, 1U);
  EXPECT_EQ(error_of([&] { return read_text_file(file); }), "stream did not contain valid UTF-8");
  EXPECT_EQ(canonical_path(dir / "a" / ".." / "a"), canonical_path(dir.path()) / "a");
  EXPECT_TRUE(remove_tree(dir / "a"));
  EXPECT_FALSE(remove_file(file));

  // The temporary object dies at the end of this statement and takes its file with it.
  const Path temporary = TempFile(dir.path(), "t-", "x").path();
  EXPECT_FALSE(file_exists(temporary));
}

}  // namespace
}  // namespace tavrin::platform
