// The built-in context as the generator compiled it from config/, the icons and the page build.
#include <glib.h>
#include <gtest/gtest.h>

#include "built_page.hpp"
#include "velmo/page_files.hpp"

namespace velmo {
namespace {

using testing::built_context;
using testing::page_snapshot;

TEST(BuiltContext, IdentityAndTheMainWindow) {
  const auto& c = built_context();
  EXPECT_EQ(c.config.identity.product_name, "OLVA");
  EXPECT_EQ(c.config.identity.version_text, "0.2.0");
  EXPECT_EQ(c.config.identity.version.major, 0u);
  EXPECT_EQ(c.config.identity.version.minor, 2u);
  EXPECT_EQ(c.config.identity.version.patch, 0u);
  EXPECT_EQ(c.config.identity.version.pre, "");
  EXPECT_EQ(c.config.identity.identifier, "local.olva");
  EXPECT_EQ(c.package.name, "OLVA");
  EXPECT_EQ(c.package.description, "OLVA");
  EXPECT_EQ(c.package.authors, "you");
  EXPECT_EQ(c.package.crate_name, "olva");

  ASSERT_EQ(c.config.windows.size(), 1u);
  const auto& w = c.config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "OLVA");
  EXPECT_EQ(w.width, 280);
  EXPECT_EQ(w.height, 520);
  EXPECT_EQ(w.min_width, 275);
  EXPECT_FALSE(w.min_height || w.max_width || w.max_height);
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.decorations && w.visible &&
              w.focus);
  EXPECT_FALSE(w.maximized || w.fullscreen || w.always_on_top || w.skip_taskbar || w.zoom_hotkeys);

  EXPECT_FALSE(c.config.security.csp);
  EXPECT_FALSE(c.config.security.asset_protocol_enabled);
  EXPECT_FALSE(c.config.security.inject_global_api);
  EXPECT_EQ(c.config.build.frontend_dist, "../dist");
  EXPECT_EQ(c.config.build.dev_url, "http://localhost:5173/");
  EXPECT_EQ(c.config.bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                      "icons/icon.icns", "icons/icon.ico"}));
}

TEST(BuiltContext, DefaultWindowIcon) {
  const auto& icon = built_context().default_window_icon;
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  auto pixel = [&](int x, int y) { return icon.rgba.subspan((y * 32 + x) * 4, 4); };
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(pixel(x, y)[3], 0) << "corner";
  // Pink at the top (red over blue), violet-blue at the bottom (blue over red), a white bubble between.
  EXPECT_GT(pixel(16, 1)[0], pixel(16, 1)[2]);
  EXPECT_GT(pixel(16, 30)[2], pixel(16, 30)[0]);
  for (int channel = 0; channel < 4; ++channel) EXPECT_EQ(pixel(11, 14)[channel], 255);
}

TEST(BuiltContext, EveryPageFileOfTheBuildIsEmbedded) {
  const auto& assets = built_context().assets;
  const auto& files = page_snapshot().at("files");
  ASSERT_EQ(assets.files.size(), files.size());
  for (const auto& [key, sizes] : files.items()) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(assets.files.contains(key));
    EXPECT_FALSE(key.starts_with("/.vite/"));
    const auto& asset = assets.files.find(key)->second;
    EXPECT_EQ(asset.plain_size, sizes.at("plainSize").get<std::size_t>());
    EXPECT_EQ(asset.brotli.size(), sizes.at("storedSize").get<std::size_t>());
    EXPECT_EQ(lookupPageFile(assets, std::string(kOrigin) + key).body.size(), asset.plain_size);
  }
}

TEST(BuiltContext, ScriptHashesMainScriptFirst) {
  const auto& assets = built_context().assets;
  std::vector<std::string> scripts;
  for (const auto& [key, _] : assets.files)
    if (key.ends_with(".js")) scripts.push_back(key);
  ASSERT_EQ(assets.script_hashes.size(), scripts.size());

  auto hash_of = [&](const std::string& key) {
    const std::string body = lookupPageFile(assets, std::string(kOrigin) + key).body;
    g_autoptr(GChecksum) sum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sum, reinterpret_cast<const guchar*>(body.data()), static_cast<gssize>(body.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(sum, digest, &length);
    g_autofree gchar* b64 = g_base64_encode(digest, length);
    return "'sha256-" + std::string(b64) + "'";
  };
  EXPECT_EQ(assets.script_hashes[0].source, hash_of(testing::main_script_key()));
  for (const auto& h : assets.script_hashes) {
    EXPECT_EQ(h.kind, "script");
    EXPECT_EQ(h.source.size(), 53u);
    EXPECT_NE(std::find_if(scripts.begin(), scripts.end(), [&](auto& k) { return hash_of(k) == h.source; }),
              scripts.end());
  }
}

TEST(BuiltContext, PermissionManifests) {
  const auto& manifests = built_context().grants.manifests;
  const struct {
    const char* name;
    std::size_t permissions, sets, defaults;
  } expected[] = {
      {"core", 0, 0, 9},           {"core:app", 28, 0, 7},   {"core:event", 8, 0, 4},
      {"core:image", 10, 0, 5},    {"core:menu", 44, 0, 22}, {"core:path", 16, 0, 8},
      {"core:resources", 2, 0, 1}, {"core:tray", 22, 0, 11}, {"core:webview", 36, 0, 4},
      {"core:window", 152, 0, 26}, {"fs", 136, 151, 3},      {"log", 2, 0, 1},
  };
  ASSERT_EQ(manifests.size(), 12u);
  std::size_t permissions = 0, sets = 0;
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    ASSERT_TRUE(manifests.contains(e.name));
    const auto& m = manifests.find(e.name)->second;
    EXPECT_EQ(m.name, e.name);
    EXPECT_EQ(m.permissions.size(), e.permissions);
    EXPECT_EQ(m.permission_sets.size(), e.sets);
    ASSERT_TRUE(m.default_set);
    EXPECT_EQ(m.default_set->size(), e.defaults);
    permissions += m.permissions.size();
    sets += m.permission_sets.size();
  }
  EXPECT_EQ(permissions, 456u);
  EXPECT_EQ(sets, 151u);

  const auto& window = manifests.find("core:window")->second;
  ASSERT_TRUE(window.permissions.contains("allow-destroy"));
  EXPECT_EQ(window.permissions.find("allow-destroy")->second.commands_allow,
            std::vector<std::string>{"destroy"});
  EXPECT_EQ(window.permissions.find("deny-destroy")->second.commands_deny,
            std::vector<std::string>{"destroy"});
  const auto& fs = manifests.find("fs")->second;
  const auto& recursive = fs.permissions.find("scope-appdata-recursive")->second;
  ASSERT_TRUE(recursive.scope);
  ASSERT_EQ(recursive.scope->allow.size(), 2u);
  EXPECT_EQ(recursive.scope->allow[0].path, "$APPDATA");
  EXPECT_EQ(recursive.scope->allow[1].path, "$APPDATA/**");
  EXPECT_TRUE(recursive.commands_allow.empty());
  EXPECT_TRUE(fs.permission_sets.contains("allow-appdata-write-recursive"));
  EXPECT_TRUE(fs.permission_sets.contains("deny-default"));
}

}  // namespace
}  // namespace velmo
