/*
 * Fetches the manifest from a loopback HTTP server in three states: no route, which yields
 * nothing; a served manifest, from which an app update is found; and a body that is valid JSON but
 * an array, which is refused like the missing route.
 */
#include <gtest/gtest.h>

#include "maintenance/manifest.h"
#include "maintenance/site.h"
#include "manifest_fixtures.h"
#include "support/http_server.h"

namespace korvi {
namespace {

using testing::APP_MANIFEST;

TEST(Manifest, FetchOverLoopback) {
    testing::LoopbackHttpServer server;
    HttpOptions http;
    http.base_url = server.base_url();
    http.allowed_protocols = "http";
    EXPECT_FALSE(_fetch_latest_json(http, 2.0));  // 404
    server.route(std::string(LATEST_JSON_PATH), testing::HttpReply::ok(APP_MANIFEST));
    const auto m = _fetch_latest_json(http, 2.0);
    ASSERT_TRUE(m);
    EXPECT_TRUE(_find_app_update(m).found);
    EXPECT_EQ(server.requests().back().header("User-Agent"), "Korvi/V2.1.1");
    server.route(std::string(LATEST_JSON_PATH), testing::HttpReply::ok("[1]"));
    EXPECT_FALSE(_fetch_latest_json(http, 2.0));
}

}  // namespace
}  // namespace korvi
