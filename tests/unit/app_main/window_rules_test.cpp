#include <gtest/gtest.h>

#include "main/window_rules.hpp"

namespace quillnest {
namespace {

TEST(WindowLabel, Cleaning) {
  struct Case {
    const char* name;
    std::optional<std::string> label;
    std::string cleaned;
  };
  const Case cases[] = {
      {"absent", std::nullopt, "lumvo-game"},
      {"empty", "", "lumvo-game"},
      {"kept as is", "lumvo-battle-7_x", "lumvo-battle-7_x"},
      {"spaces, punctuation, slash and a digit dropped", " a b!c/1 ", "abc1"},
      {"60 allowed characters cut to 48", std::string(60, 'x'), std::string(48, 'x')},
      {"48 after dropping", std::string(10, '.') + std::string(50, 'y'), std::string(48, 'y')},
      {"accented letters only", "éàü", "lumvo-game"},
      {"accented letters dropped", "café-1", "caf-1"},
      {"Persian letters only", "لوموو", "lumvo-game"},
      {"dots only", "...", "lumvo-game"},
      {"private prefix survives", "private-../x", "private-x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clean_window_label(c.label), c.cleaned);
  }
}

TEST(WindowSize, Clamps) {
  struct Case {
    const char* name;
    std::optional<double> width, height;
    double ctl_w, ctl_h, open_w, open_h;
  };
  const Case cases[] = {
      {"defaults", std::nullopt, std::nullopt, 1280, 800, 1280, 800},
      {"small width, huge height", 100, 100000, 320, 4320, 480, 4320},
      {"between the two minimums", 400, 300, 400, 300, 480, 360},
      {"width 200", 200, std::nullopt, 320, 800, 480, 800},
      {"largest", 7680, 4320, 7680, 4320, 7680, 4320},
      {"beyond largest", 9000.5, 5000, 7680, 4320, 7680, 4320},
      {"negative", -5, -1, 320, 240, 480, 360},
      {"fractions kept", 1000.5, 700.25, 1000.5, 700.25, 1000.5, 700.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ws::Size ctl = window_ctl_size(c.width, c.height);
    ws::Size open = open_window_size(c.width, c.height);
    EXPECT_EQ(ctl.width, c.ctl_w);
    EXPECT_EQ(ctl.height, c.ctl_h);
    EXPECT_EQ(open.width, c.open_w);
    EXPECT_EQ(open.height, c.open_h);
  }
}

TEST(WindowTitle, DefaultIsTheProductNameInPersian) {
  EXPECT_EQ(default_window_title(std::nullopt), "لوموو");
  EXPECT_EQ(default_window_title(""), "");
  EXPECT_EQ(default_window_title(" Game "), " Game ");
}

}  // namespace
}  // namespace quillnest
