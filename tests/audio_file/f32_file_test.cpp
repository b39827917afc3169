/*
 * Checks that a file of raw floats is read as whole four-byte samples, with a shorter tail
 * dropped, and that a path holding no file comes back as an Io error.
 */
#include "audio_file/f32_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

TEST(F32File, ReadsWholeSamplesAndDropsAPartialOne) {
  const testing::TempFolder temp;
  const float values[] = {0.25F, -1.5F};
  const std::string bytes(reinterpret_cast<const char*>(values), sizeof values);
  temp.write(temp / "cache.f32", bytes + "xy");
  EXPECT_EQ(read_f32_file(temp / "cache.f32").value(), std::vector<float>({0.25F, -1.5F}));
  EXPECT_EQ(read_f32_file(temp / "none.f32").error().code, ErrorCode::Io);
}

}  // namespace
}  // namespace dubdesk
