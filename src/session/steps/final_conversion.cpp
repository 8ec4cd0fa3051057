#include "session/steps/final_conversion.h"

#include "datafile/family/family_extensions.h"
#include "datafile/pipeline/block_writer.h"
#include "platform/cpu_count.h"
#include "runtime/dos/file_services.h"
#include "runtime/text/text_ops.h"
#include "session/steps/session_driver.h"

namespace tvor {
namespace {

// Starts collecting the output file's key entries; null when the file has
// no KEY or the collection cannot start.
std::unique_ptr<KeyCollection> start_key_collection(const FileControl& out,
                                                    const KeyBuildSettings& settings,
                                                    uint32_t budget) {
  const std::vector<KeyDescriptor> keys = key_descriptors(out);
  if (keys.empty()) return nullptr;
  const std::string temp_name = sort_file_name(out.name);
  auto collection = std::make_unique<KeyCollection>();
  if (collection->start(keys, key_parts(out), out.header.record_length,
                        (out.header.file_flags & FILE_ENCRYPT) != 0, out.owner_key, temp_name,
                        settings, budget != 0 ? budget : COLLECTION_SORT_BUDGET) != 0)
    return nullptr;
  return collection;
}

}  // namespace

int FinalConversion::convert(FileControl& input, FileControl& output, const FixedList& mapping,
                             RecordConversion& run, const KeyBuildSettings& keys) {
  discard();
  std::unique_ptr<KeyCollection> collection = start_key_collection(output, keys, sort_budget_);
  std::unique_ptr<BackgroundKeyCollection> worker;
  if (collection) {
    worker = std::make_unique<BackgroundKeyCollection>(*collection);
    if (worker->start() != 0) {
      worker.reset();
      collection.reset();  // no second thread: the keys are read from the data file
    }
  }
  // Without keys to collect, a second core writes the blocks instead (on
  // one core the hand-over would only add switches).
  std::unique_ptr<BackgroundBlockWriter> writer;
  if (!worker && usable_cores() > 1) {
    writer = std::make_unique<BackgroundBlockWriter>(output.handle.get(),
                                                     output.header.record_length);
    if (writer->start() != 0) writer.reset();
  }
  if (worker) run.blocks = &worker->pipe();
  if (writer) run.write_behind = &writer->pipe();
  run.share_conversion = usable_cores() > 1;
  const int converted = ::tvor::convert_records(input, output, mapping, run);
  // The first failure is the one reported. A write that failed on the
  // writer's thread is a write failure of the conversion.
  int result = converted == CONVERT_DONE ? STEP_DONE : STEP_FAILED;
  if (writer && writer->finish() != 0) result = STEP_FAILED;
  // Blocks written behind are all written now: the header goes last.
  if (writer && result == STEP_DONE && rewrite_header(output) != 0) result = STEP_FAILED;
  if (worker) {
    const bool collection_failed = worker->finish() != 0;
    if (collection_failed && converted != CONVERT_FAILED) {
      // The collection failed first: the conversion stopped for it (or had
      // finished). The key build step reports it.
      key_collection_failed_ = true;
      result = STEP_DONE;
    } else if (result == STEP_DONE) {
      collected_keys_ = std::move(collection);
    }
  }
  return result;
}

int FinalConversion::build_key_files(FileControl& output, const KeyBuildSettings& settings,
                                     DuplicateReport& report) {
  if (key_collection_failed_) {
    key_collection_failed_ = false;
    return STEP_FAILED;
  }
  if (!collected_keys_) return build_keys_from_file(output, settings, report);
  // The new data file is flushed on the helper thread meanwhile.
  const int result = collected_keys_->write_key_files(trimmed(output.name), report, settings,
                                                      output.handle.get());
  collected_keys_.reset();
  return result < 0 ? STEP_FAILED : STEP_DONE;
}

void FinalConversion::discard() {
  collected_keys_.reset();
  key_collection_failed_ = false;
}

int build_keys_from_file(FileControl& file, const KeyBuildSettings& settings,
                         DuplicateReport& report) {
  const KeyRecordSource source = key_record_source(file, file.handle.get());
  const int result = ::tvor::build_key_files(source, trimmed(file.name), key_descriptors(file),
                                             key_parts(file), report, settings);
  return result < 0 ? STEP_FAILED : STEP_DONE;
}

}  // namespace tvor
