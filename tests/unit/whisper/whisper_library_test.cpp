// Proves the whisper.cpp build we link: the expected release, the CPU back end
// compiled for this processor, and real calls that reach into the library.
#include <gtest/gtest.h>
#include <whisper.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void silence_whisper() {
  whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
}

std::string cpu_flags() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.starts_with("flags")) return line + " ";
  }
  return {};
}

bool cpu_has(const std::string& flags, const std::string& flag) {
  return flags.find(" " + flag + " ") != std::string::npos;
}

TEST(WhisperLibrary, IsRelease191) {
  EXPECT_STREQ(whisper_version(), "1.9.1");
}

TEST(WhisperLibrary, SystemInfoNamesTheCpuBackEnd) {
  const std::string info = whisper_print_system_info();
  EXPECT_NE(info.find("WHISPER : "), std::string::npos) << info;
  EXPECT_NE(info.find("CPU : "), std::string::npos) << info;
  // The build is CPU-only.
  EXPECT_EQ(info.find("CUDA"), std::string::npos) << info;
  EXPECT_EQ(info.find("BLAS"), std::string::npos) << info;
}

// The build targets the processor it runs on, so every vector extension that
// /proc/cpuinfo lists must show up as compiled in.
TEST(WhisperLibrary, SystemInfoReportsThisProcessorsFeatures) {
  const std::string flags = cpu_flags();
  if (flags.empty()) GTEST_SKIP() << "no flags line in /proc/cpuinfo";
  const std::string info = whisper_print_system_info();

  struct Feature { const char* cpuinfo_flag; const char* reported; };
  const std::vector<Feature> x86_features = {
      {"pni", "SSE3 = 1"},   {"ssse3", "SSSE3 = 1"}, {"avx", "AVX = 1"},
      {"avx2", "AVX2 = 1"},  {"f16c", "F16C = 1"},   {"fma", "FMA = 1"},
      {"bmi2", "BMI2 = 1"},  {"avx512f", "AVX512 = 1"},
  };
  int checked = 0;
  for (const auto& feature : x86_features) {
    if (!cpu_has(flags, feature.cpuinfo_flag)) continue;
    ++checked;
    EXPECT_NE(info.find(feature.reported), std::string::npos)
        << "cpu has " << feature.cpuinfo_flag << " but whisper reports: " << info;
  }
  if (checked == 0) GTEST_SKIP() << "not an x86 processor with SIMD extensions";
}

TEST(WhisperLibrary, LanguageTable) {
  struct Case { const char* code; int id; const char* full_name; };
  const std::vector<Case> cases = {
      {"en", 0, "english"}, {"de", 2, "german"}, {"fr", 6, "french"}, {"ja", 7, "japanese"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(whisper_lang_id(c.code), c.id) << c.code;
    EXPECT_STREQ(whisper_lang_str(c.id), c.code);
    EXPECT_STREQ(whisper_lang_str_full(c.id), c.full_name);
    // Full names are accepted as well as codes.
    EXPECT_EQ(whisper_lang_id(c.full_name), c.id) << c.full_name;
  }
  silence_whisper();
  EXPECT_EQ(whisper_lang_id("xx"), -1);
  EXPECT_GT(whisper_lang_max_id(), 90);
}

TEST(WhisperLibrary, ModelLoadingFailsCleanly) {
  silence_whisper();
  const auto folder = std::filesystem::temp_directory_path() /
                      ("whisper_library_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);

  const auto missing = folder / "missing.bin";
  const auto not_a_model = folder / "not_a_model.bin";
  std::ofstream(not_a_model) << "this is not a ggml model file";

  for (const auto& path : {missing, not_a_model}) {
    whisper_context* context =
        whisper_init_from_file_with_params(path.c_str(), whisper_context_default_params());
    EXPECT_EQ(context, nullptr) << path;
    if (context) whisper_free(context);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
