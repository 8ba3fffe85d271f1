/*
 * Checks loading, saving and interpreting the preference record, mostly by comparing whole
 * 1030-byte images instead of single fields. The fixture supplies a temporary work folder and a
 * record holding the defaults; tests put a preference file in place, call LoadParamRec or
 * SaveParamRec, and compare RecordBytes() with the expected image. Those images use raw offsets,
 * folder text at 0 to 1023 and one flag byte each at 1024 to 1029, so reordering ParamRec's fields
 * breaks them. Loading overlays rec, so a test that needs defaults underneath resets it first.
 */
#include "app/param_rec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "test/recording_message_boxes.h"
#include "test/temp_dir.h"

namespace {

const char kSaveFailed[] = "初期設定ファイルの更新に失敗しました。";

std::string DefaultBytes() {
  std::string bytes(1030, '\0');
  bytes[1024] = 1;
  return bytes;
}

// A work folder of the test's own and a record to load and save.
class PrefFixture : public testing::Test {
 protected:
  std::string PrefPath() const { return m_dir / "Nelvarin.pref"; }
  // ParamRec is packed, so its object bytes are exactly the file's bytes, with no padding to
  // differ.
  std::string RecordBytes() const { return std::string(reinterpret_cast<const char*>(&rec), sizeof rec); }

  TempDir m_dir;
  // Declared after m_dir because members initialise in declaration order.
  std::string work = m_dir.folder();
  ParamRec rec = DefaultParamRec();
};

}  // namespace

TEST_F(PrefFixture, DefaultsAreZeroWithShowPdfOn) {
  // The fixture already holds the defaults; the junk makes the assignment below prove something.
  std::memset(&rec, 0xAB, sizeof rec);
  rec = DefaultParamRec();
  EXPECT_EQ(RecordBytes(), DefaultBytes());
}

TEST_F(PrefFixture, LoadOverlaysTheFileOnTheDefaults) {
  std::string full(1030, '\0');
  std::memcpy(full.data(), "/data/ats/", 10);
  // The explicit length is needed because the literal starts with a zero byte. It sets showPdf 0,
  // atsPairing 1, renameMode 2 and the last three flags 1.
  full.replace(1024, 6, "\x00\x01\x02\x01\x01\x01", 6);

  std::string pathOnly(1024, '\0');
  std::memcpy(pathOnly.data(), "/data/ats/", 10);
  std::string pathOnlyLoaded = DefaultBytes();
  std::memcpy(pathOnlyLoaded.data(), "/data/ats/", 10);

  std::string radioUnset = DefaultBytes();
  // Offset 1026 is 1024 + 2, the renameMode byte; 0xFF reads back as -1 in an int8_t.
  radioUnset[1026] = '\xFF';

  std::string longer = full + std::string(70, '\x7F');

  // Three bytes replace only the start of the folder; the default zeros after them end the text,
  // and showPdf stays 1.
  std::string shortFile = "/d/";
  std::string shortLoaded = DefaultBytes();
  std::memcpy(shortLoaded.data(), "/d/", 3);

  // No terminator within the 1024 folder bytes: the folder is dropped, the
  // flags are taken.
  std::string unterminated = std::string(1024, 'A') + std::string("\x00\x01\x00\x01\x00\x01", 6);
  std::string unterminatedLoaded(1024, '\0');
  unterminatedLoaded += std::string("\x00\x01\x00\x01\x00\x01", 6);

  struct Case {
    const char* name;
    std::optional<std::string> file;
    std::string expected;
  } cases[] = {
      {"no file", std::nullopt, DefaultBytes()},
      {"empty file", "", DefaultBytes()},
      {"whole record", full, full},
      {"1024 bytes: folder only", pathOnly, pathOnlyLoaded},
      {"0xFF in a radio field", radioUnset, radioUnset},
      {"bytes past 1030 ignored", longer, full},
      {"short file", shortFile, shortLoaded},
      {"folder without terminator", unterminated, unterminatedLoaded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(PrefPath());
    if (c.file) WriteFileBytes(PrefPath(), *c.file);
    rec = DefaultParamRec();
    LoadParamRec(rec, work);
    EXPECT_EQ(RecordBytes(), c.expected);
  }
  // No reset is needed here, since a full-length file replaces every byte of rec.
  WriteFileBytes(PrefPath(), radioUnset);
  LoadParamRec(rec, work);
  EXPECT_EQ(rec.renameMode, -1);
}

// The stored bytes become the run's modes here, and only here.
TEST(SettingsFromParamRecTest, StoredBytesBecomeModes) {
  struct Case {
    int8_t renameByte, duplicateByte;
    RenameMode rename;
    DuplicateMode duplicate;
  } cases[] = {
      {0, 0, RenameMode::kNumber, DuplicateMode::kBranchNumber},
      {1, 1, RenameMode::kDateTime, DuplicateMode::kDuration},
      {2, -1, RenameMode::kKeep, DuplicateMode::kDuration},
      // No radio button selected (-1), or a byte no version wrote.
      {-1, 2, RenameMode::kNoneSelected, DuplicateMode::kDuration},
      {3, 0, RenameMode::kNoneSelected, DuplicateMode::kBranchNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.renameByte) + " " + std::to_string(c.duplicateByte));
    ParamRec rec = DefaultParamRec();
    rec.renameMode = c.renameByte;
    rec.duplicateMode = c.duplicateByte;
    const ProcessSettings settings = SettingsFromParamRec(rec);
    EXPECT_EQ(settings.renameMode, c.rename);
    EXPECT_EQ(settings.duplicateMode, c.duplicate);
  }
}

TEST_F(PrefFixture, SaveAndLoadGiveBackTheSameBytes) {
  RecordingMessageBoxes boxes;
  // Eight bytes of text plus the terminator; the bytes above 0x7F must survive without conversion.
  std::memcpy(rec.atsFolderPath, "/d/\x91\xAA\x92\xE8/", 9);  // /d/測定/
  rec.showPdf = 0;
  rec.atsPairing = 1;
  rec.renameMode = -1;
  rec.duplicateMode = 1;
  rec.perReportCsv = 1;
  rec.debugMode = 1;
  const std::string saved = RecordBytes();

  WriteFileBytes(PrefPath(), std::string(2000, 'z'));  // truncated by the save
  SaveParamRec(rec, work, boxes);
  EXPECT_EQ(ReadFileBytes(PrefPath()), saved);
  rec = DefaultParamRec();
  LoadParamRec(rec, work);
  EXPECT_EQ(RecordBytes(), saved);
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(PrefFixture, AFailedSaveSaysSoAndKeepsTheRecord) {
  std::filesystem::create_directory(m_dir / "folder");
  std::filesystem::create_directory(m_dir / "full");
  // On Linux /dev/full opens normally but refuses writes. With buffered output the error may
  // appear only at fclose, which is why SaveParamRec checks that result too.
  std::filesystem::create_symlink("/dev/full", m_dir / "full/Nelvarin.pref");
  struct Case {
    const char* name;
    std::string workFolder;
  } cases[] = {
      {"work folder missing", m_dir.folder() + "gone/"},
      {"pref is a folder", m_dir.folder() + "folder/../folder/"},
      {"disk full", m_dir.folder() + "full/"},
  };
  // A directory under the preference file's own name makes opening it for writing fail.
  std::filesystem::create_directory(m_dir / "folder/Nelvarin.pref");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingMessageBoxes boxes;
    work = c.workFolder;
    rec.atsPairing = 1;
    const std::string before = RecordBytes();
    SaveParamRec(rec, work, boxes);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].kind, MessageKind::kError);
    EXPECT_EQ(boxes.boxes()[0].text, kSaveFailed);
    EXPECT_EQ(RecordBytes(), before);
  }
}

TEST_F(PrefFixture, APathPast259BytesHasNoPreferenceFile) {
  // "Nelvarin.pref" is 13 bytes: a 246-byte work folder gives 259 bytes.
  const std::string base = m_dir.folder();
  // With a 20-byte base this is 20 + 225 + 1 = 246 bytes, and 259 with the file name. The base
  // must stay under 246 bytes or the unsigned subtraction wraps.
  const std::string fits = base + std::string(246 - base.size() - 1, 'f') + "/";
  const std::string tooLong = base + std::string(247 - base.size() - 1, 'g') + "/";
  std::filesystem::create_directory(fits);
  std::filesystem::create_directory(tooLong);
  std::string stored = DefaultBytes();
  // Offset 1029 is debugMode, 0 by default, so a 1 after loading shows the file was read.
  stored[1029] = 1;
  WriteFileBytes(fits + "Nelvarin.pref", stored);
  // The file really exists here, so defaults after loading come from the rejected path and not
  // from a missing file.
  WriteFileBytes(tooLong + "Nelvarin.pref", stored);

  RecordingMessageBoxes boxes;
  work = fits;
  LoadParamRec(rec, work);
  EXPECT_EQ(rec.debugMode, 1);
  SaveParamRec(rec, work, boxes);
  EXPECT_TRUE(boxes.boxes().empty());

  rec = DefaultParamRec();
  work = tooLong;
  LoadParamRec(rec, work);
  EXPECT_EQ(RecordBytes(), DefaultBytes());
  SaveParamRec(rec, work, boxes);
  ASSERT_EQ(boxes.texts(), std::vector<std::string>{kSaveFailed});
  // rec holds defaults by now, so a save that got through would have cleared byte 1029.
  EXPECT_EQ(ReadFileBytes(tooLong + "Nelvarin.pref"), stored);
}
