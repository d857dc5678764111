/*
 * Runs the conversion as a chain of steps, each of which starts only when the one before
 * succeeded: options, loading, coding, the holdout choice, writing, then the report. The steps
 * share the table, the list of kept columns and the holdout mask. An empty mask means that there
 * is no holdout part, and the writers test it rather than the option. The outputs are created
 * together and committed together, after all of them have been written.
 */
#include "Converter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Cleanup.h"
#include "Codebook.h"
#include "ColumnCoding.h"
#include "DataFile.h"
#include "DataRows.h"
#include "Descriptions.h"
#include "HoldoutSplit.h"
#include "InputFile.h"
#include "Messages.h"
#include "OutputFiles.h"
#include "SafeText.h"
#include "Sink.h"

bool Converter::checkOutputsDiffer(const TableLoader& loader) const {
  // The holdout name is checked even without --holdout, so the input data.holdout.dat with the
  // base data is refused either way.
  for (const char* ext : {".dat", ".desc", ".codes", ".holdout.dat"}) {
    std::string path = options_.outputBase + ext;
    if (namesInput(path, loader.input())) {
      std::fprintf(stderr, messages::kOutputIsInput, path.c_str());
      return false;
    }
  }
  return true;
}

std::string Converter::writtenName(std::size_t k) const {
  // statColumns may be empty, so that is tested before it is indexed. A column with an empty label
  // falls back to its name.
  if (options_.labels && !table_.statColumns.empty() && !table_.statColumns[k].label.empty())
    return oneLine(table_.statColumns[k].label);
  return table_.names.str(k);
}

bool Converter::splitRows() {
  if (options_.holdoutFraction == 0) return true;
  // Column 0 gives the row count even when it is left out of the output. It exists, because
  // codeAll fails when no column is kept.
  std::size_t rows = table_.coders[0].rows();
  holdoutCount_ = holdoutRows(options_.holdoutText, rows);
  if (holdoutCount_ == 0 || holdoutCount_ == rows) {
    std::fprintf(stderr,
                 "Parametr --holdout %s: z %zu radku by do %s.holdout.dat pripadlo %zu; obe casti "
                 "musi mit alespon jeden radek\n",
                 options_.holdoutText.c_str(), rows, visibleText(options_.outputBase, true).c_str(),
                 holdoutCount_);
    return false;
  }
  // Both parts are nonempty by now, so the mask has an entry for each row and cannot be mistaken
  // for the empty mask of a run without holdout.
  holdoutMask_ = chooseHoldoutRows(rows, holdoutCount_, options_.seed);
  return true;
}

void Converter::writeData(std::FILE* out, bool holdout) const {
  Sink sink(out);
  std::size_t rows = table_.coders[0].rows();
  bool split = !holdoutMask_.empty();
  // The header states the row count before any row is written, so this must match what
  // writeDataRows lets through. With 100 rows and 20 held out, the main file announces 80 and the
  // holdout file 20.
  std::size_t written = !split ? rows : holdout ? holdoutCount_ : rows - holdoutCount_;
  writeDataHeader(sink, options_.haveTitle ? options_.title : baseName(options_.inputPath),
                  static_cast<long long>(written), static_cast<long long>(kept_.size()));
  writeDataRows(sink, table_.coders, kept_, holdoutMask_, holdout);
}

void Converter::writeDesc(std::FILE* out) const {
  Sink sink(out);
  for (std::size_t k : kept_) writeDescription(sink, writtenName(k));
}

void Converter::writeCodes(std::FILE* out) const {
  Sink sink(out);
  CodebookWriter codebook(sink);
  codebook.header(baseName(options_.outputBase) + ".dat");
  for (std::size_t i = 0; i < kept_.size(); ++i) {
    // i is the position among the written columns and k the one in the table. With columns 0 and 2
    // kept, column 2 is numbered 2 in the codebook, as the second column of the data file.
    std::size_t k = kept_[i];
    const Coder& coder = table_.coders[k];
    for (std::size_t line = 0; line < coder.codebookSize(); ++line) {
      bool missing = line == 0 && coder.missingCount() != 0;  // listed first
      std::pair<int, std::string_view> entry = coder.codebookLine(line);
      codebook.entry(static_cast<long long>(i + 1), writtenName(k), entry.first, entry.second, missing);
    }
  }
}

bool Converter::writeOutputs() {
  OutputFiles files;
  std::FILE* dat = files.create(options_.outputBase + ".dat");
  std::FILE* desc = dat ? files.create(options_.outputBase + ".desc") : nullptr;
  std::FILE* codes = desc ? files.create(options_.outputBase + ".codes") : nullptr;
  // A failed create leaves all later pointers null, and holdout starts as a copy of codes. The
  // single null test below therefore covers every file, with or without a holdout part.
  std::FILE* holdout = codes;
  if (codes != nullptr && !holdoutMask_.empty()) holdout = files.create(options_.outputBase + ".holdout.dat");
  if (holdout == nullptr) {
    std::fputs(files.error().c_str(), stderr);
    return false;
  }
  writeData(dat, false);
  if (!holdoutMask_.empty()) writeData(holdout, true);
  writeDesc(desc);
  writeCodes(codes);
  // Each writer's Sink has gone out of scope by now. Nothing may be written to these streams after
  // the commit.
  if (!files.commit()) {
    std::fputs(files.error().c_str(), stderr);
    return false;
  }
  return true;
}

int Converter::run(int argc, char** argv) {
  cleanup::setUpSignals();
  switch (readCsvOptions(argc, argv, options_)) {
    case commandline::Result::kRun:
      break;
    case commandline::Result::kHelp:
      printCsvUsage(stdout);
      // Help that never reached its reader is not a success.
      if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs(messages::kStdoutFailed, stderr);
        return -1;
      }
      return 0;
    case commandline::Result::kUsage:
      // With no arguments at all the usage is what was asked for; after a
      // faulty command line it follows the message, on standard error.
      printCsvUsage(argc <= 1 ? stdout : stderr);
      return -1;
    // The message is already on standard error, so the usage is not added to it.
    case commandline::Result::kFailed:
      return -1;
  }
  {
    // The loader lives only for this block and is gone before coding starts. The output names are
    // checked between opening and reading, so a clash is reported without loading the table.
    TableLoader loader(options_);
    if (!loader.open() || !checkOutputsDiffer(loader) || !loader.read(table_)) return -1;
  }
  Summary summary;
  ColumnCoding coding(table_, options_);
  // The order matters: splitRows relies on codeAll having found a column to keep, and writeOutputs
  // needs both the kept columns and the mask.
  if (!coding.codeAll(summary, kept_) || !splitRows() || !writeOutputs()) return -1;
  summary.print(table_, options_.keepDeclared);
  if (!holdoutMask_.empty()) {
    std::size_t rows = table_.coders[0].rows();
    const std::string base = visibleText(options_.outputBase, true);
    std::fprintf(stderr, "Radku %zu: %zu v %s.dat, %zu v %s.holdout.dat (--holdout %s, --seed %s)\n",
                 rows, rows - holdoutCount_, base.c_str(), holdoutCount_, base.c_str(),
                 options_.holdoutText.c_str(), options_.seedText.c_str());
  }
  return 0;
}
