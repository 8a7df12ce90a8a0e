// Resources a page holds by id, and the plugin that lets it drop one.
#include "plugins.hpp"

namespace ws {

// Keeps a page's resources in a table on the channel, which takes shared ownership and hands out a
// number as the handle. Other code adds and looks up entries through the functions here, and the
// page drops one with the close command. The channel must exist before any of them runs.
std::uint32_t resource_add(AppState& app, std::shared_ptr<Resource> resource) {
  Channel& channel = *app.channel;
  const std::uint32_t id = channel.next_resource_id++;
  channel.resources.emplace(id, std::move(resource));
  return id;
}

// The caller gets its own share, so an object in use outlives a close of its id.
std::shared_ptr<Resource> resource_get(AppState& app, std::uint32_t id) {
  auto found = app.channel->resources.find(id);
  return found == app.channel->resources.end() ? nullptr : found->second;
}

bool resource_close(AppState& app, std::uint32_t id) { return app.channel->resources.erase(id) > 0; }

namespace {

void close(Invocation& call, AppState& app) {
  auto rid = call.arg_opt_u64("rid");
  if (!rid) return call.reject(rid.error());
  if (!*rid) return call.reject(call.missing_arg_text("rid"));
  // The range check must precede the cast: 4294967296 would be cut to 0 and close a different
  // resource. Closing the same id twice is rejected the second time, as the entry is gone.
  if (**rid > UINT32_MAX || !resource_close(app, static_cast<std::uint32_t>(**rid)))
    return call.reject("resource id " + std::to_string(**rid) + " is invalid");
  call.resolve_null();
}

constexpr PluginCommand kCommands[] = {{"close", close}};

}  // namespace

const Plugin resources_plugin{"resources", kCommands};

}  // namespace ws
