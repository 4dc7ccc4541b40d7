// Reading an XML table of 10,000 rows of 12 fields into typed rows (the asset lookup, the parse and
// the row mapping by field table), against pugixml's own parse of the same document in the same
// run. Both report rows per second; their ratio is what the row mapping and the lookup cost.
//
// Beside them: the loader's table reader alone on the same document, and the same rows read from
// the document with a document type declaration at its head, which the reader leaves to pugixml
// (the road of every document of another shape).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "config/ConfigLoaderBase.h"
#include "config/ConfigXmlReader.h"
#include "engine/core/Application.h"
#include "engine/assets/AssetBundleBuilder.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "native/zip/ZipWriter.h"
#include "resources/ResourceManager.h"

namespace {

constexpr int kRows = 10000;

struct BenchRow {
  std::int32_t ID = 0;
  std::string Name;
  std::int32_t Level = 0;
  std::int64_t Exp = 0;
  float Speed = 0;
  double Weight = 0;
  std::uint32_t Mask = 0;
  bool Enabled = false;
  std::string Icon;
  float Range = 0;
  std::int32_t Cost = 0;
  std::string Desc;

  static const engine::FieldTable<BenchRow>& Fields() {
    static const auto table = engine::FieldTable<BenchRow>()
                                  .Add("ID", &BenchRow::ID)
                                  .Add("Name", &BenchRow::Name)
                                  .Add("Level", &BenchRow::Level)
                                  .Add("Exp", &BenchRow::Exp)
                                  .Add("Speed", &BenchRow::Speed)
                                  .Add("Weight", &BenchRow::Weight)
                                  .Add("Mask", &BenchRow::Mask)
                                  .Add("Enabled", &BenchRow::Enabled)
                                  .Add("Icon", &BenchRow::Icon)
                                  .Add("Range", &BenchRow::Range)
                                  .Add("Cost", &BenchRow::Cost)
                                  .Add("Desc", &BenchRow::Desc);
    return table;
  }
};

class BenchLoader : public kx::ConfigLoaderBase {
 protected:
  void OnLoad() override {}
  void OnUnload() override {}
};

const std::string& TableText() {
  static const std::string text = [] {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Table>\n";
    for (int i = 0; i < kRows; ++i) {
      xml += "  <Row ID=\"" + std::to_string(i) + "\" Name=\"unit_" + std::to_string(i) + "\" Level=\"" +
             std::to_string(i % 60) + "\" Exp=\"" + std::to_string(i * 1000003LL) + "\" Speed=\"" +
             std::to_string(1.5 + i % 7) + "\" Weight=\"" + std::to_string(0.25 * i) + "\" Mask=\"" +
             std::to_string(i * 2654435761u) + "\" Enabled=\"" + (i % 2 ? "True" : "False") + "\" Icon=\"icon_" +
             std::to_string(i % 100) + "\" Range=\"" + std::to_string(3 + i % 5) + ".5\" Cost=\"" +
             std::to_string(i % 300) + "\" Desc=\"A unit of the benchmark table, number " + std::to_string(i) +
             "\"/>\n";
    }
    return xml + "</Table>\n";
  }();
  return text;
}

// A package with config.bundle holding the table, under a root of its own.
void StartPackage() {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("kxrt-bench-config-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "data");
  engine::Application::SetRootPath(root.string());
  engine::AssetBundleBuilder bundle("config.bundle");
  bundle.AddText("config/Exported/bench_cfg.xml", TableText());
  // A document type declaration after the XML declaration: the reader leaves such documents to pugixml.
  std::string withDoctype = TableText();
  withDoctype.insert(withDoctype.find('\n') + 1, "<!DOCTYPE Table>\n");
  bundle.AddText("config/Exported/bench_cfg_doctype.xml", withDoctype);
  engine::AssetBundleBuilder manifest("main");
  manifest.AddManifestEntry("config.bundle", {});
  native::zip::ZipWriter zip;
  zip.AddStored("config.bundle", bundle.Build());
  zip.AddStored("main", manifest.Build());
  const std::vector<std::uint8_t> bytes = zip.Finish();
  std::ofstream out(root / "data" / "main.zip", std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  kx::ResourceManager::Initialize();
}

void ReadRowsOf(benchmark::State& state, const std::string& file) {
  engine::Log::SetConsoleEnabled(false);
  engine::Engine::Reset();
  StartPackage();
  BenchLoader loader;
  std::int64_t sum = 0;
  for (auto _ : state) {
    std::vector<BenchRow> rows;
    rows.reserve(kRows);
    loader.ReadConfig<BenchRow>(file, [&](BenchRow row) { rows.push_back(std::move(row)); }, "config.bundle");
    sum += rows.back().Cost;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kRows);
  kx::ResourceManager::Deinitialize();
  engine::Engine::Reset();
}

void BM_ConfigTableRows(benchmark::State& state) { ReadRowsOf(state, "Exported/bench_cfg.xml"); }
BENCHMARK(BM_ConfigTableRows)->Unit(benchmark::kMillisecond);

void BM_ConfigTableRowsParserRoad(benchmark::State& state) { ReadRowsOf(state, "Exported/bench_cfg_doctype.xml"); }
BENCHMARK(BM_ConfigTableRowsParserRoad)->Unit(benchmark::kMillisecond);

void BM_PugixmlParseOnly(benchmark::State& state) {
  const std::string& text = TableText();
  std::size_t rows = 0;
  for (auto _ : state) {
    pugi::xml_document document;
    document.load_buffer(text.data(), text.size());
    rows += !document.document_element().first_child().empty();
  }
  benchmark::DoNotOptimize(rows);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PugixmlParseOnly)->Unit(benchmark::kMillisecond);

// The table reader alone, without the rows: what reading the document costs on the loader's road.
void BM_TableReaderOnly(benchmark::State& state) {
  const std::string& text = TableText();
  std::size_t values = 0;
  for (auto _ : state) {
    kx::ConfigXmlReader reader(text);
    while (reader.NextRow()) values += reader.Attributes().back().value.size();
  }
  benchmark::DoNotOptimize(values);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_TableReaderOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
