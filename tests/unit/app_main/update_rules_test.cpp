#include <gtest/gtest.h>

#include "main/update_rules.hpp"

namespace quillnest {
namespace {

TEST(InstallerName, CleaningAndChecks) {
  struct Case {
    const char* name;
    std::string filename;
    std::string cleaned;
    std::optional<std::string_view> error;
  };
  const std::string base(124, 'a');
  const Case cases[] = {
      {"path and odd characters", "../../x/Setup (1).EXE", "Setup1.EXE", std::nullopt},
      {"backslash path", "C:\\Users\\me\\Lumvo Setup.msi", "LumvoSetup.msi", std::nullopt},
      {"last separator of either kind", "a\\b/c\\d.deb", "d.deb", std::nullopt},
      {"AppImage any case", "Lumvo-2.0_x86.AppImage", "Lumvo-2.0_x86.AppImage", std::nullopt},
      {"dots trimmed at both ends", "..setup.exe..", "setup.exe", std::nullopt},
      {"dots only", "....", "", "bad installer name"},
      {"empty", "", "", "bad installer name"},
      {"trailing separator", "dir/", "", "bad installer name"},
      {"non-ASCII dropped, then the dot", "سلام.exe", "exe", "unsupported installer kind"},
      {"non-ASCII dropped inside", "نصبSetup.exe", "Setup.exe", std::nullopt},
      {"128 bytes", base + ".exe", base + ".exe", std::nullopt},
      {"129 bytes", base + "a.exe", base + "a.exe", "bad installer name"},
      {"text file", "notes.txt", "notes.txt", "unsupported installer kind"},
      {"kind must end the name", "setup.exe.txt", "setup.exe.txt", "unsupported installer kind"},
      {"kind alone", "exe", "exe", "unsupported installer kind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string cleaned = clean_installer_name(c.filename);
    EXPECT_EQ(cleaned, c.cleaned);
    EXPECT_EQ(installer_name_error(cleaned), c.error);
  }
}

TEST(UpdateProgress, PercentAndPayload) {
  struct Case {
    std::uint64_t received, total;
    std::int32_t percent;
  };
  const Case cases[] = {
      {0, 0, -1},  {5, 0, -1},  {1, 3, 33},   {2, 3, 67},   {3, 3, 100},        {4, 3, 100},
      {1, 8, 13},  {1, 200, 1}, {1, 201, 0},  {0, 10, 0},   {UINT64_MAX, 1, 100}, {199, 200, 100},
      {5, 1000, 1},  // 0.5 rounds away from zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.received) + "/" + std::to_string(c.total));
    EXPECT_EQ(progress_percent(c.received, c.total), c.percent);
  }
  EXPECT_EQ(progress_json(2, 3), R"({"received":2,"total":3,"percent":67})");
  EXPECT_EQ(progress_json(7, 0), R"({"received":7,"total":0,"percent":-1})");
  EXPECT_EQ(progress_json(18446744073709551615u, 1),
            R"({"received":18446744073709551615,"total":1,"percent":100})");
}

TEST(InstallSizes, Checks) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> size;
    std::uint64_t total, received;
    std::optional<std::string_view> error;
  };
  const Case cases[] = {
      {"size unreadable", std::nullopt, 0, 0, "incomplete download"},
      {"empty file", 0, 0, 0, "incomplete download"},
      {"file longer than received", 10, 0, 8, "incomplete download"},
      {"file shorter than received", 8, 10, 10, "incomplete download"},
      {"no total announced", 10, 0, 10, std::nullopt},
      {"total matches", 10, 10, 10, std::nullopt},
      {"more than announced", 12, 10, 12, "size mismatch"},
      {"less than announced", 8, 10, 8, "size mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(install_size_error(c.size, c.total, c.received), c.error);
  }
}

TEST(InstallerLaunch, ByKind) {
  struct Case {
    std::string path;
    std::vector<std::string> argv;
    bool make_executable;
  };
  const Case cases[] = {
      {"/t/lumvo-update/Setup.EXE", {"/t/lumvo-update/Setup.EXE", "/S", "/UPDATE", "/R"}, false},
      {"/t/lumvo-update/x.msi", {"/t/lumvo-update/x.msi", "/S", "/UPDATE", "/R"}, false},
      {"/t/lumvo-update/x.AppImage", {"/t/lumvo-update/x.AppImage"}, true},
      {"/t/lumvo-update/x.deb", {"xdg-open", "/t/lumvo-update/x.deb"}, false},
      {"/t/lumvo-update/", {"xdg-open", "/t/lumvo-update/"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    InstallerLaunch launch = installer_launch(c.path);
    EXPECT_EQ(launch.argv, c.argv);
    EXPECT_EQ(launch.make_executable, c.make_executable);
  }
}

}  // namespace
}  // namespace quillnest
