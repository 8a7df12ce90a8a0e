// The path plugin: lexical path operations and the user's base directories.
#include <algorithm>
#include <array>
#include <filesystem>

#include "plugins.hpp"

namespace ws {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// "/a/b/" -> "/a/b"; the root stays "/".
std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Works on the text alone, so symbolic links are not followed and nothing needs to exist.
// "a/b/../" normalizes to "a/" and comes back as "a"; an empty path becomes ".".
std::string normal_text(const fs::path& path) {
  std::string text = path.lexically_normal().string();
  if (text.empty()) return ".";
  return without_trailing_slashes(std::move(text));
}

// The `paths` argument: a list of texts.
std::expected<std::vector<std::string>, std::string> read_paths(const Invocation& call) {
  // An absent argument, a non-list and a list with a non-string item each get their own error
  // text, and the first bad item ends the reading. An empty list is accepted: join then answers
  // "." and resolve the current directory.
  const Json* paths = call.arg_raw("paths");
  if (!paths) return std::unexpected(call.missing_arg_text("paths"));
  if (!paths->is_array()) return std::unexpected(call.wrong_type_text("paths", "a sequence", *paths));
  std::vector<std::string> out;
  for (const Json& item : *paths) {
    if (!item.is_string()) return std::unexpected(call.wrong_type_text("paths", "a string", item));
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Takes the last component and cuts `ext` off as a plain suffix: "/a/b.txt" with ".txt" gives "b",
// but with "txt" it gives "b.".
void basename(Invocation& call, AppState&) {
  auto path = call.arg_string("path");
  if (!path) return call.reject(path.error());
  auto ext = call.arg_opt_string("ext");
  if (!ext) return call.reject(ext.error());
  // Trailing slashes go first because filename() of "/a/b/" is empty, while that of "/a/b" is "b".
  std::string name = fs::path(without_trailing_slashes(*path)).filename().string();
  if (name.empty() || name == "/") return call.reject("the path has no file name");
  // The name must be longer than the suffix, so ".txt" with the suffix ".txt" stays ".txt" and the
  // answer is never empty.
  if (*ext && !(*ext)->empty() && name.size() > (*ext)->size() && name.ends_with(**ext))
    name.resize(name.size() - (*ext)->size());
  call.resolve_string(name);
}

// "/a/b/" is trimmed to "/a/b" and gives "/a"; untrimmed, parent_path() would give "/a/b". A bare
// "b" has an empty parent and is rejected, while "/" is its own parent and is answered as "/".
void dirname(Invocation& call, AppState&) {
  auto path = call.arg_string("path");
  if (!path) return call.reject(path.error());
  const fs::path parent = fs::path(without_trailing_slashes(*path)).parent_path();
  if (parent.empty()) return call.reject("the path has no parent directory");
  call.resolve_string(parent.string());
}

void extname(Invocation& call, AppState&) {
  auto path = call.arg_string("path");
  if (!path) return call.reject(path.error());
  const std::string ext = fs::path(without_trailing_slashes(*path)).extension().string();
  // extension() keeps its dot, so a usable one has at least two characters. "a.tar.gz" yields
  // ".gz" and the answer "gz"; "a." yields just "." and ".profile" yields nothing, so both are
  // rejected.
  if (ext.size() < 2) return call.reject("the path has no extension");
  call.resolve_string(ext.substr(1));
}

void is_absolute(Invocation& call, AppState&) {
  auto path = call.arg_string("path");
  if (!path) return call.reject(path.error());
  call.resolve_bool(fs::path(*path).is_absolute());
}

void normalize(Invocation& call, AppState&) {
  auto path = call.arg_string("path");
  if (!path) return call.reject(path.error());
  call.resolve_string(normal_text(*path));
}

// Glues the parts together as text, so an absolute part does not start over as it does in resolve:
// "/a" and "/b" become "/a//b", which normalizes to "/a/b".
void join(Invocation& call, AppState&) {
  auto paths = read_paths(call);
  if (!paths) return call.reject(paths.error());
  fs::path joined;
  // += appends without a separator of its own, hence the explicit "/". It is left out before the
  // first text, so a relative path stays relative, and for empty parts: "a", "", "b" gives "a/b".
  for (const std::string& part : *paths) joined += (joined.empty() || part.empty() ? "" : "/") + part;
  call.resolve_string(normal_text(joined));
}

// Starts from the current directory and applies the parts from left to right. In /w, "a" and
// "../b" give /w/a/../b and then /w/b; "a", "/b" and "c" give /b/c.
void resolve(Invocation& call, AppState&) {
  auto paths = read_paths(call);
  if (!paths) return call.reject(paths.error());
  // The error_code overload reports a failure, such as a deleted working directory, as a value, so
  // it reaches the page as a rejection and not as an exception.
  std::error_code error;
  fs::path resolved = fs::current_path(error);
  if (error) return call.reject(error.message());
  for (const std::string& part : *paths) resolved /= part;  // an absolute part starts over
  call.resolve_string(normal_text(resolved));
}

// Base directories, by the numbers and names the page API uses.
struct BaseDirectory {
  int number;
  std::string_view name;
  // Returns an empty string when the directory cannot be determined, which resolve_directory turns
  // into a rejection. A plain function pointer is enough because the table's lambdas capture
  // nothing, and it lets the table be constexpr.
  std::string (*path)(const AppState&);
};

// GLib returns null for a special directory that is not configured. Building a std::string from
// null is undefined, so null is mapped to the empty "not known" value.
std::string special(GUserDirectory which) {
  const char* dir = g_get_user_special_dir(which);
  return dir ? dir : "";
}
std::string home() { return g_get_home_dir(); }
std::string data() { return g_get_user_data_dir(); }
// A base of "/home/u/.config" and the identifier "demo" give "/home/u/.config/demo". The folder is
// named here, not created.
std::string app_folder(const char* base, const AppState& app) { return std::string(base) + "/" + app.context.config.identifier; }
std::string executable_dir() {
  std::error_code error;
  // On Linux this link points at the running binary, so the result does not depend on the working
  // directory or on how the program was started.
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  return error ? "" : exe.parent_path().string();
}

// Numbers and names are both lookup keys for find_base, so each must stay unique, and names must
// be lower case because the requested name is lowered before the comparison. The array size has to
// follow when an entry is added.
constexpr std::array<BaseDirectory, 23> kBaseDirectories = {{
    {1, "audio", [](const AppState&) { return special(G_USER_DIRECTORY_MUSIC); }},
    {2, "cache", [](const AppState&) { return std::string(g_get_user_cache_dir()); }},
    {3, "config", [](const AppState&) { return std::string(g_get_user_config_dir()); }},
    {4, "data", [](const AppState&) { return data(); }},
    {5, "localdata", [](const AppState&) { return data(); }},
    {6, "document", [](const AppState&) { return special(G_USER_DIRECTORY_DOCUMENTS); }},
    {7, "download", [](const AppState&) { return special(G_USER_DIRECTORY_DOWNLOAD); }},
    {8, "picture", [](const AppState&) { return special(G_USER_DIRECTORY_PICTURES); }},
    {9, "public", [](const AppState&) { return special(G_USER_DIRECTORY_PUBLIC_SHARE); }},
    {10, "video", [](const AppState&) { return special(G_USER_DIRECTORY_VIDEOS); }},
    {11, "resource", [](const AppState&) { return executable_dir(); }},
    {12, "temp", [](const AppState&) { return std::string(g_get_tmp_dir()); }},
    {13, "appconfig", [](const AppState& app) { return app_folder(g_get_user_config_dir(), app); }},
    {14, "appdata", [](const AppState& app) { return app_folder(g_get_user_data_dir(), app); }},
    {15, "applocaldata", [](const AppState& app) { return app_folder(g_get_user_data_dir(), app); }},
    {16, "appcache", [](const AppState& app) { return app_folder(g_get_user_cache_dir(), app); }},
    {17, "applog", [](const AppState& app) { return app_folder(g_get_user_data_dir(), app) + "/logs"; }},
    {18, "desktop", [](const AppState&) { return special(G_USER_DIRECTORY_DESKTOP); }},
    {19, "executable", [](const AppState&) { return home() + "/.local/bin"; }},
    {20, "font", [](const AppState&) { return data() + "/fonts"; }},
    {21, "home", [](const AppState&) { return home(); }},
    {22, "runtime", [](const AppState&) { return std::string(g_get_user_runtime_dir()); }},
    {23, "template", [](const AppState&) { return special(G_USER_DIRECTORY_TEMPLATES); }},
}};

// Accepts a number or a name in any ASCII case: 13 and "AppConfig" both find "appconfig". Negative
// numbers, fractions and other JSON types match nothing and give nullptr.
const BaseDirectory* find_base(const Json& which) {
  std::string name;
  if (which.is_string()) {
    name = which.get<std::string>();
    // The unsigned char parameter matters: tolower is undefined for the negative values that a
    // plain char can hold for non-ASCII bytes.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  }
  for (const BaseDirectory& base : kBaseDirectories) {
    // Compared in 64 bits, so a huge number is not cut down to one that happens to match an entry.
    if (which.is_number_unsigned() && which.get<std::uint64_t>() == static_cast<std::uint64_t>(base.number))
      return &base;
    if (which.is_string() && name == base.name) return &base;
  }
  return nullptr;
}

void resolve_directory(Invocation& call, AppState& app) {
  const Json* which = call.arg_raw("directory");
  if (!which) return call.reject(call.missing_arg_text("directory"));
  const BaseDirectory* base = find_base(*which);
  if (!base) return call.reject("unknown base directory " + which->dump());
  auto path = call.arg_opt_string("path");
  if (!path) return call.reject(path.error());
  std::string dir = base->path(app);
  if (dir.empty()) return call.reject("the " + std::string(base->name) + " directory is not known");
  // An absent and an empty `path` both leave the base directory as it is, so the answer carries no
  // extra separator.
  if (*path && !(*path)->empty()) dir = (fs::path(dir) / **path).string();
  call.resolve_string(normal_text(dir));
}

constexpr PluginCommand kCommands[] = {
    {"basename", basename}, {"dirname", dirname},     {"extname", extname}, {"is_absolute", is_absolute},
    {"join", join},         {"normalize", normalize}, {"resolve", resolve}, {"resolve_directory", resolve_directory},
};

}  // namespace

const Plugin path_plugin{"path", kCommands};

}  // namespace ws
