// The identity the window shell is given: configuration, product information, page-API scripts.
#include <gtest/gtest.h>

#include "context_fixture.hpp"
#include "context_parts.hpp"

namespace {

TEST(AppIdentity, ConfigurationIsTheCompiledInRecord) {
  const ws::AppConfig& config = built_context().config;
  EXPECT_EQ(config.product_name, "Lumvo-quillnest");
  EXPECT_EQ(config.version, "2.0.0");
  EXPECT_EQ(config.identifier, "io.lumvo.desktop.quillnest");
  EXPECT_EQ(config.identifier.size(), 26u);
  EXPECT_EQ(config.frontend_dist, "../dist-stub");
  EXPECT_FALSE(config.dev_url.has_value());
  EXPECT_FALSE(config.csp.has_value());
  EXPECT_FALSE(config.freeze_prototype);
  EXPECT_TRUE(config.global_page_api);
  EXPECT_FALSE(config.toolkit_app_id);
  EXPECT_EQ(config.bundle_icons,
            (std::vector<std::string>{"32x32.png", "128x128.png", "128x128@2x.png", "icon.png", "icon.ico"}));
}

TEST(AppIdentity, ProductInformationCarriesItsOwnCopiesAndTheParsedVersion) {
  const ws::ProductInfo& product = built_context().product;
  EXPECT_EQ(product.name, "Lumvo-quillnest");
  EXPECT_EQ(product.version.major, 2u);
  EXPECT_EQ(product.version.minor, 0u);
  EXPECT_EQ(product.version.patch, 0u);
  EXPECT_TRUE(product.version.pre.empty());
  EXPECT_TRUE(product.version.build.empty());
  EXPECT_EQ(product.version.to_string(), "2.0.0");
  EXPECT_EQ(product.authors, "Lumvo");
  EXPECT_EQ(product.internal_name, "lumvo_quillnest");
  // The dash is U+2014, three bytes in UTF-8: a plain "-" or a Latin-1 byte would change the size.
  EXPECT_EQ(product.description, "Lumvo desktop standalone \xE2\x80\x94 quillnest");
  EXPECT_EQ(product.description.size(), 38u);
}

TEST(AppIdentity, EveryPageGetsTheShellsOwnPageApiBundleOnly) {
  const auto& scripts = built_context().page_api_scripts;
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts.front(), ws::page_api_bundle());
}

TEST(AppIdentity, TheGivenAssetTableIsMovedInUnchanged) {
  ws::AssetTable table{{"/other.html", {1, 2, 3}}};
  auto context = config::generate_app_context(table);
  ASSERT_TRUE(context.has_value()) << context.error();
  EXPECT_EQ(context->assets, table);
}

TEST(AppIdentity, AVersionTextThatIsNoSemanticVersionIsAnError) {
  for (const char* text : {"2.0", "", "v2.0.0", "2.0.0.12"}) {
    ws::AppConfig config = config::app_config();
    config.version = text;
    auto product = config::product_info(config);
    ASSERT_FALSE(product.has_value()) << text;
    EXPECT_NE(product.error().find(std::string("\"") + text + "\""), std::string::npos) << product.error();
  }
}

}  // namespace
