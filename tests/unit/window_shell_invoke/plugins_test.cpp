// The core plugins' answers without a display: identity, paths, images and resources, and a
// defined answer for every key of the default permission sets.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>

#include "grant_tables.hpp"
#include "plugins.hpp"

namespace {

using Json = nlohmann::json;

struct PluginsTest : ::testing::Test {
  std::shared_ptr<ws::AppState> app = std::make_shared<ws::AppState>();

  // The app gets a product, an identifier and a channel but no window, so commands that look one
  // up answer "window not found" here, even for the label "main" that run() passes.
  PluginsTest() {
    app->context.product.name = "Lumvo-quillnest";
    app->context.product.version = ws::SemVer{2, 0, 0, "", ""};
    app->context.config.identifier = "io.lumvo.desktop.quillnest";
    ws::channel_create(*app);
  }

  // Runs one plugin key with no calling window; returns "ok:JSON" or "err:TEXT", or "none" when
  // the plugin returned without answering.
  std::string run(const std::string& key, const char* payload = "{}") {
    // Declared outside the inner scope because the reply callback holds a reference to it and an
    // unanswered Invocation still replies while it is being destroyed. The variable has to outlive
    // the call.
    std::optional<std::string> reply;
    {
      ws::Invocation call(ws::AppHandle(app), key, std::nullopt, "main", Json::parse(payload),
                          [&](bool ok, std::string text) { reply = (ok ? "ok:" : "err:") + text; });
      ws::run_plugin_command(call, *app, key);
      // Asked while the call still exists. After its destructor the "dropped without a reply"
      // error would have filled reply, and a plugin that never answered would look like one that
      // did.
      if (!call.answered()) return "none";
    }
    return *reply;
  }
};

TEST_F(PluginsTest, EveryDefaultSetKeyIsAnsweredBeforeThePluginReturns) {
  const auto keys = wsinvoke::default_set_keys();
  // Pins the size of the default sets. A key added there has to be matched here and in the
  // round-trip test that checks the same number.
  ASSERT_EQ(keys.size(), 92u);
  int tray = 0;
  for (const std::string& key : keys) {
    const std::string reply = run(key);
    ASSERT_NE(reply, "none") << key;
    // An unknown command in a known plugin answers "Command ... not found", as
    // plugin:window|set_size does in the table below. Other errors are fine here, since the empty
    // payload and the absent window make many commands fail.
    EXPECT_FALSE(reply.starts_with("err:Command ")) << key << " has no command in its plugin: " << reply;
    if (key.starts_with("plugin:tray|")) {
      EXPECT_EQ(reply, "err:plugin tray not found") << key;
      ++tray;
    }
  }
  EXPECT_EQ(tray, 12);
}

// One row of the table: the key, its payload as JSON text, and the whole text run() returns, with
// the "ok:" or "err:" prefix included.
struct AnswerCase {
  const char* key;
  const char* payload;
  const char* expected;
};

TEST_F(PluginsTest, AnswersFromTheContextAndPlainRules) {
  // In the join row the parts make a/b/../c/d/, where b and .. cancel and the trailing slash goes,
  // giving a/c/d. Normalising x/../../y uses up x with the first .. and keeps the second, giving
  // ../y. In the resolve row /c is absolute, so it discards /a/b, and d/.. then cancels, leaving
  // /c.
  const AnswerCase cases[] = {
      {"plugin:app|name", "{}", R"(ok:"Lumvo-quillnest")"},
      {"plugin:app|version", "{}", R"(ok:"2.0.0")"},
      {"plugin:app|identifier", "{}", R"(ok:"io.lumvo.desktop.quillnest")"},
      {"plugin:app|shell_version", "{}", R"(ok:"1.0.0")"},
      {"plugin:app|bundle_type", "{}", "ok:null"},
      {"plugin:app|supports_multiple_windows", "{}", "ok:true"},
      {"plugin:path|join", R"({"paths":["a","b/../c","d/"]})", R"(ok:"a/c/d")"},
      {"plugin:path|join", R"({"paths":[]})", R"(ok:".")"},
      {"plugin:path|join", R"({"paths":"a"})",
       "err:invalid args `paths` for command `plugin:path|join`: invalid type: string \"a\", expected a sequence"},
      {"plugin:path|normalize", R"({"path":"/a/./b/../c/"})", R"(ok:"/a/c")"},
      {"plugin:path|normalize", R"({"path":"x/../../y"})", R"(ok:"../y")"},
      {"plugin:path|basename", R"({"path":"/x/y.txt","ext":".txt"})", R"(ok:"y")"},
      {"plugin:path|basename", R"({"path":"/x/y/"})", R"(ok:"y")"},
      {"plugin:path|dirname", R"({"path":"/x/y.txt"})", R"(ok:"/x")"},
      {"plugin:path|extname", R"({"path":"/x/y.tar.gz"})", R"(ok:"gz")"},
      {"plugin:path|extname", R"({"path":"/x/noext"})", "err:the path has no extension"},
      {"plugin:path|is_absolute", R"({"path":"rel/x"})", "ok:false"},
      {"plugin:path|is_absolute", R"({"path":"/abs"})", "ok:true"},
      {"plugin:path|is_absolute", "{}",
       "err:invalid args `path` for command `plugin:path|is_absolute`: command plugin:path|is_absolute missing "
       "required key path"},
      {"plugin:path|resolve", R"({"paths":["/a","b","/c","d/.."]})", R"(ok:"/c")"},
      {"plugin:path|resolve_directory", R"({"directory":99})", "err:unknown base directory 99"},
      {"plugin:menu|new", "{}", "err:menus are not supported by this shell"},
      {"plugin:menu|popup", R"({"rid":1})", "err:menus are not supported by this shell"},
      {"plugin:window|title", "{}", "err:window not found"},
      {"plugin:window|title", R"({"label":"nope"})", "err:window not found"},
      {"plugin:window|set_size", "{}", "err:Command plugin:window|set_size not found"},
      {"plugin:tray|new", "{}", "err:plugin tray not found"},
      {"plugin:|x", "{}", "err:plugin  not found"},
      {"plugin:webview|internal_toggle_devtools", "{}", "ok:null"},
      {"plugin:resources|close", R"({"rid":12345})", "err:resource id 12345 is invalid"},
  };
  // The rows share one app and run in order. None of them creates a resource, so id 12345 stays
  // unknown.
  for (const auto& c : cases) EXPECT_EQ(run(c.key, c.payload), c.expected) << c.key << " " << c.payload;
}

TEST_F(PluginsTest, BaseDirectoriesByNumberOrNameCarryTheIdentifierForAppFolders) {
  const std::string id = "io.lumvo.desktop.quillnest";
  // Taken from GLib at run time, so the expected paths follow the user and machine the test runs
  // on.
  const std::string data = g_get_user_data_dir(), config = g_get_user_config_dir(), cache = g_get_user_cache_dir();
  // Numbers 14 and 13 and the name appData append the identifier to the user's folder, and a path,
  // if given, follows it. Numbers 3 and 12 and the name home give the plain folder.
  const std::pair<const char*, std::string> cases[] = {
      {R"({"directory":14})", data + "/" + id},
      {R"({"directory":"appData"})", data + "/" + id},
      {R"({"directory":13,"path":"settings.json"})", config + "/" + id + "/settings.json"},
      {R"({"directory":16})", cache + "/" + id},
      {R"({"directory":3})", config},
      {R"({"directory":"home"})", std::string(g_get_home_dir())},
      {R"({"directory":12})", std::string(g_get_tmp_dir())},
  };
  // Building the expected text through Json quotes and escapes the path just as a JSON answer
  // would.
  for (const auto& [payload, path] : cases)
    EXPECT_EQ(run("plugin:path|resolve_directory", payload), "ok:" + Json(path).dump()) << payload;
}

TEST_F(PluginsTest, ImagesLiveAsResourcesUntilClosed) {
  // Two pixels by one at four bytes each need exactly the eight values given.
  const std::string made = run("plugin:image|new", R"({"rgba":[1,2,3,4,5,6,7,8],"width":2,"height":1})");
  ASSERT_TRUE(made.starts_with("ok:")) << made;
  // Cuts off the "ok:" prefix. What remains is the id as JSON text, ready to be put into later
  // payloads unchanged.
  const std::string rid = made.substr(3);
  const std::string by_rid = R"({"rid":)" + rid + "}";
  EXPECT_EQ(run("plugin:image|size", by_rid.c_str()), R"(ok:{"height":1,"width":2})");
  EXPECT_EQ(run("plugin:image|rgba", by_rid.c_str()), "ok:[1,2,3,4,5,6,7,8]");
  EXPECT_EQ(run("plugin:resources|close", by_rid.c_str()), "ok:null");
  EXPECT_EQ(run("plugin:image|size", by_rid.c_str()), "err:resource id " + rid + " is invalid");
  // Closing is not idempotent: the second close fails with the same error as any other use of the
  // dead id.
  EXPECT_EQ(run("plugin:resources|close", by_rid.c_str()), "err:resource id " + rid + " is invalid");
  // One pixel needs four values, so three are refused rather than padded.
  EXPECT_EQ(run("plugin:image|new", R"({"rgba":[1,2,3],"width":1,"height":1})"),
            "err:image: the RGBA data does not match the size");
  // The size is right here, so the refusal comes from the value range: 256 is one past the largest
  // byte.
  EXPECT_EQ(run("plugin:image|new", R"({"rgba":[256,0,0,0],"width":1,"height":1})"),
            "err:invalid args `rgba` for command `plugin:image|new`: invalid type: integer `256`, expected u8");
}

TEST_F(PluginsTest, ImagesDecodeFromBytesToStraightRgba) {
  // A 2x1 RGB picture (no alpha) encoded as PNG by GdkPixbuf itself.
  g_autoptr(GdkPixbuf) source = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 2, 1);
  guchar* pixels = gdk_pixbuf_get_pixels(source);
  const guchar rgb[] = {10, 20, 30, 40, 50, 60};
  // A flat copy works because the picture has a single row. With more rows, the padding GdkPixbuf
  // may put at the end of each would have to be skipped.
  std::copy(std::begin(rgb), std::end(rgb), pixels);
  gchar* png = nullptr;
  gsize png_size = 0;
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(source, &png, &png_size, "png", nullptr, nullptr));
  Json bytes = Json::array();
  // The cast matters where gchar is signed: a PNG starts with byte 137, which would otherwise go
  // into the JSON as -119 and be refused as a byte.
  for (gsize i = 0; i < png_size; ++i) bytes.push_back(static_cast<unsigned char>(png[i]));
  g_free(png);
  const std::string payload = Json{{"bytes", bytes}}.dump();
  const std::string made = run("plugin:image|from_bytes", payload.c_str());
  ASSERT_TRUE(made.starts_with("ok:")) << made;
  const std::string by_rid = R"({"rid":)" + made.substr(3) + "}";
  // The source had no alpha, so each pixel gains 255: 10,20,30 becomes 10,20,30,255.
  EXPECT_EQ(run("plugin:image|rgba", by_rid.c_str()), "ok:[10,20,30,255,40,50,60,255]");
  EXPECT_TRUE(run("plugin:image|from_bytes", R"({"bytes":[1,2,3]})").starts_with("err:image: "));
}

TEST_F(PluginsTest, AnImagePathIsReadWholeOrNotAtAll) {
  g_autoptr(GdkPixbuf) source = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 1, 1);
  // g_autofree releases the name only, so the directory itself is removed by hand at the end.
  g_autofree char* dir = g_dir_make_tmp("ws-image-XXXXXX", nullptr);
  ASSERT_TRUE(dir);
  const std::string file = std::string(dir) + "/one.png";
  ASSERT_TRUE(gdk_pixbuf_save(source, file.c_str(), "png", nullptr, nullptr));
  EXPECT_TRUE(run("plugin:image|from_path", Json{{"path", file}}.dump().c_str()).starts_with("ok:"));
  // Cut at the NUL this would name the picture above.
  EXPECT_EQ(run("plugin:image|from_path", Json{{"path", file + '\0' + ".txt"}}.dump().c_str()),
            "err:image: the path holds a NUL");
  // The file goes first because g_rmdir removes only empty directories.
  g_remove(file.c_str());
  g_rmdir(dir);
}

}  // namespace
