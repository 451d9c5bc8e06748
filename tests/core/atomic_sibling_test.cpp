#include "core/atomic_sibling.hpp"

#include <gtest/gtest.h>

namespace velmora::core {
namespace {

TEST(AtomicSibling, NamesAndRecognisesTheSiblingsOfOneFile) {
    EXPECT_EQ(atomic_sibling_name("launcher_config.json", 4242), "launcher_config.json.tmp-4242");
    const std::string file = "launcher_config.json";
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"launcher_config.json.tmp-4242", 4242u},
        {"launcher_config.json.tmp-0", 0u},
        {"launcher_config.json.tmp-4294967295", 4294967295u},
        {"launcher_config.json.tmp-4294967296", std::nullopt},  // beyond 32 bits
        {"launcher_config.json.tmp-00000000001", std::nullopt},  // too long
        {"launcher_config.json.tmp-", std::nullopt},
        {"launcher_config.json.tmp-12a", std::nullopt},
        {"launcher_config.json.tmp--1", std::nullopt},
        {"launcher_config.json", std::nullopt},
        {"other.json.tmp-12", std::nullopt},
        {"launcher_config.jsonx.tmp-12", std::nullopt},
        {"Launcher_config.json.tmp-12", std::nullopt},  // exact text
    };
    for (const auto& [candidate, pid] : cases) EXPECT_EQ(atomic_sibling_process(file, candidate), pid) << candidate;
}

}  // namespace
}  // namespace velmora::core
