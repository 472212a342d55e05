// The list kept between sessions: its file format (every kind of row, hostile names, damaged
// and foreign texts), bringing the rows back after their inputs were added again, the probe
// memo that spares the encoder for unchanged inputs, and the keeper's writes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "encoder/ffmpeg_tools.h"
#include "workflow/kept_list.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

media_info SomeMedia(int seed) {
  media_info m;
  m.container = "matroska,webm";
  m.bitrate_kbps = 900 + seed;
  m.video.present = m.video.supported = true;
  m.video.width = 640 + seed;
  m.video.height = 360;
  m.video.aspect = 16.0 / 9.0;
  m.video.frame_count = 250;
  m.video.duration = 10.04 + seed;
  m.video.fps = 24000.0 / 1001.0;
  m.video.codec = "h264 (High)";
  m.video.codec_name = "h264";
  m.video.bitrate_kbps = 700;
  m.audio.present = m.audio.supported = seed % 2 == 0;
  m.audio.sample_count = 441000;
  m.audio.duration = 10.04 + seed;
  m.audio.sample_rate = 44100;
  m.audio.channels = 2;
  m.audio.codec = "aac (LC)";
  m.audio.codec_name = "aac";
  m.audio.bitrate_kbps = 128;
  m.cover_index = seed % 3 == 0 ? 2 : -1;
  m.cover_codec = seed % 3 == 0 ? "mjpeg" : "";
  return m;
}

std::unique_ptr<file_item> Row(const std::string& path, int seed) {
  auto item = std::make_unique<file_item>();
  item->SetInputPath(path);
  item->media = SomeMedia(seed);
  item->file_duration_sec = item->media.video.duration;
  item->SetStart(0);
  item->SetEnd(item->file_duration_sec);
  item->input_size = 1000 + seed;
  item->input_mtime_ns = 1700000000123456789 + seed;
  return item;
}

class KeptList : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/flenmark-keptlist-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = std::string(templ) + "/";
  }
  void TearDown() override {
    ProbeMemo_Clear();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string File(const std::string& name, const std::string& content = "x") {
    WriteAll(dir_ + name, content);
    return dir_ + name;
  }
  std::string dir_;
};

}  // namespace

// Every kind of row, and names with every byte a Linux name may hold, come back exactly.
TEST_F(KeptList, EveryKindOfRowAndHostileNamesComeBackWhole) {
  const std::vector<std::string> names = {
      dir_ + "plain.mkv",
      dir_ + "say \"cheese\" 'now'.mkv",
      dir_ + "two\nlines\r\n.mkv",
      dir_ + "tab\there.mkv",
      dir_ + "back\\slash \\x41 not an A.mkv",
      dir_ + "latin1 \xE9t\xE9 \xFF\xFE.mkv",
      dir_ + "cut utf-8 \xC3.mkv",
      dir_ +
          "\xC3\x9C"
          "bung \xE2\x82\xAC \xF0\x9F\x8E\xAC.mkv",
      dir_ + "overlong \xC0\xAF and surrogate \xED\xA0\x80.mkv",
      dir_ + "control \x01\x1F\x7F.mkv",
      "end",  // what the last line starts with
  };
  file_list files;
  for (std::size_t i = 0; i < names.size(); ++i)
    files.InsertItem(files.Count(), Row(names[i], static_cast<int>(i)));
  // Trimmed, louder, deinterlaced, Done with an output, Done earlier, failed with a reason
  // that spans lines, stopped by the user.
  files.Item(1).SetStart(2.5);
  files.Item(1).SetEnd(7.125);
  files.Item(2).SetVolume(250);
  files.Item(3).deinterlace = true;
  files.Item(4).status = status_done;
  files.Item(4).SetOutputPath(dir_ + "out \"4\"\n.mp4");
  files.Item(4).output_size = 123456789012;
  files.Item(5).status = status_done_earlier;
  files.Item(5).SetOutputPath(dir_ + "five.mp4");
  files.Item(6).status = status_error;
  files.Item(6).reason = "The encoder said:\n\tInvalid data \\ found";
  files.Item(7).status = status_interrupted;
  files.Item(7).reason = "Stopped by the user.";

  const std::string text = KeptList_Text(files);
  // One line per row: a name's line break never splits a row.
  EXPECT_EQ(static_cast<int>(std::count(text.begin(), text.end(), '\n')), files.Count() + 3);
  // The text itself is UTF-8 whatever the names hold.
  EXPECT_EQ(text.find('\xFF'), std::string::npos);
  EXPECT_EQ(text.find('\xC0'), std::string::npos);

  std::vector<file_item> rows;
  std::string why;
  ASSERT_TRUE(KeptList_Parse(text, rows, why)) << why;
  ASSERT_EQ(rows.size(), names.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const file_item& a = files.Item(static_cast<int>(i));
    const file_item& b = rows[i];
    EXPECT_EQ(b.input_path, names[i]);
    EXPECT_EQ(b.status, a.status);
    EXPECT_EQ(b.start_sec, a.start_sec);
    EXPECT_EQ(b.end_sec, a.end_sec);
    EXPECT_EQ(b.volume_pct, a.volume_pct);
    EXPECT_EQ(b.deinterlace, a.deinterlace);
    EXPECT_EQ(b.output_path, a.output_path);
    EXPECT_EQ(b.output_size, a.output_size);
    EXPECT_EQ(b.reason, a.reason);
    EXPECT_EQ(b.input_size, a.input_size);
    EXPECT_EQ(b.input_mtime_ns, a.input_mtime_ns);
    EXPECT_EQ(b.media.video.fps, a.media.video.fps);  // every bit of a double
    EXPECT_EQ(b.media.video.aspect, a.media.video.aspect);
    EXPECT_EQ(b.media.audio.present, a.media.audio.present);
    EXPECT_EQ(b.media.cover_index, a.media.cover_index);
    EXPECT_EQ(b.media.cover_codec, a.media.cover_codec);
  }
  // And every kept field, media included, through the same text again.
  file_list again;
  for (const file_item& r : rows) {
    auto copy = std::make_unique<file_item>();
    copy->Assign(r);
    again.InsertItem(again.Count(), std::move(copy));
  }
  EXPECT_EQ(KeptList_Text(again), text);
}

// What the next start is to show: rows that were converting are offered again, and so are the
// rows a close stopped; a row the user stopped stays Interrupted.
TEST_F(KeptList, RunningRowsAndRowsStoppedByTheCloseAreKeptAsConvert) {
  file_list files;
  for (int i = 0; i < 4; ++i) files.InsertItem(i, Row(dir_ + std::to_string(i) + ".mkv", i));
  files.Item(0).status = status_converting;
  files.Item(0).SetOutputPath(dir_ + "0.mp4");
  files.Item(1).status = status_merging;
  files.Item(2).status = status_interrupted;
  files.Item(2).reason = "Stopped by the user.";
  files.Item(3).status = status_interrupted;
  files.Item(3).reason = "Stopped by the user.";
  const file_item* closed = &files.Item(3);
  std::vector<file_item> rows;
  std::string why;
  ASSERT_TRUE(KeptList_Parse(
      KeptList_Text(files, [closed](const file_item& row) { return &row == closed; }), rows, why))
      << why;
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].status, status_convert);
  EXPECT_EQ(rows[0].output_path, "");
  EXPECT_EQ(rows[1].status, status_convert);
  EXPECT_EQ(rows[2].status, status_interrupted);
  EXPECT_EQ(rows[2].reason, "Stopped by the user.");
  EXPECT_EQ(rows[3].status, status_convert);
  EXPECT_EQ(rows[3].reason, "");
}

TEST_F(KeptList, DamagedOrForeignTextsAreRefusedWhole) {
  file_list files;
  for (int i = 0; i < 2; ++i) files.InsertItem(i, Row(dir_ + std::to_string(i) + ".mkv", i));
  const std::string good = KeptList_Text(files);
  const std::size_t second_row = good.find('\n', good.find('\n', good.find('\n') + 1) + 1) + 1;
  const auto replaced = [&good](const std::string& from, const std::string& to) {
    std::string t = good;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  struct damage_case {
    const char* what;
    std::string text;
  } cases[] = {
      {"the settings file", "<!-- Flenmark: Configuration File -->\r\n<Config></Config>\r\n"},
      {"a newer format", replaced("version 1", "version 2")},
      {"no columns", replaced("columns\t", "colums\t")},
      {"no path column", replaced("columns\tpath", "columns\tname")},
      {"cut short", good.substr(0, good.rfind("end\t"))},
      {"cut in a row", good.substr(0, second_row + 20)},
      {"a row without its last field", replaced("\tmjpeg\n", "\n")},
      {"a bad escape", replaced(".mkv\t", "\\q.mkv\t")},
      {"a cut escape", replaced(".mkv\t", "\\x4\t")},
      {"a bad number", replaced("\t1000\t", "\t1e3x\t")},
      {"an unknown status", replaced(".mkv\t0\t", ".mkv\t9\t")},
      {"a bool that is no bool", replaced("\t100\t0\t", "\t100\t2\t")},
      {"a wrong count", replaced("end\t2", "end\t3")},
      {"more after the end", good + "junk\n"},
      {"no line break at the end", good.substr(0, good.size() - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.text, good);
    std::vector<file_item> rows;
    std::string why;
    EXPECT_FALSE(KeptList_Parse(c.text, rows, why));
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(rows.empty());
  }
  // Columns in another order, unknown ones and missing ones: a list of another version of the
  // same format still reads.
  std::vector<file_item> rows;
  std::string why;
  ASSERT_TRUE(
      KeptList_Parse(std::string(kept_list_header) +
                         "\ncolumns\tstatus\tfuture\tpath\n3\t?\t/a.mkv\n0\t!\t/b\\x0A.mkv\n"
                         "end\t2\n",
                     rows, why))
      << why;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].input_path, "/a.mkv");
  EXPECT_EQ(rows[0].status, status_done);
  EXPECT_EQ(rows[1].input_path, "/b\n.mkv");
  EXPECT_EQ(rows[1].volume_pct, 100);
}

// The rows come back onto the items their inputs were added as again: in order, past the
// inputs that could not be opened, and not onto the command line's files after them.
TEST_F(KeptList, RestoredRowsGetTheirPartsAdjustmentsAndStatusesBack) {
  const std::string a = File("a.mkv"), b = File("b.mkv"), c = File("c.mkv"), d = File("d.mkv");
  const std::string out_there = File("a.mp4", "converted"), out_gone = dir_ + "gone.mp4";
  file_list before;
  for (const std::string& p : {a, b, c, d, a}) before.InsertItem(before.Count(), Row(p, 1));
  before.Item(0).status = status_done;
  before.Item(0).SetOutputPath(out_there);
  before.Item(0).SetStart(1);
  before.Item(1).status = status_done;
  before.Item(1).SetOutputPath(out_gone);
  before.Item(1).SetVolume(40);
  before.Item(2).status = status_error;
  before.Item(2).reason = "went wrong";
  before.Item(3).deinterlace = true;
  before.Item(4).SetEnd(3);
  const std::string file = File("list.txt", KeptList_Text(before));
  // A write a kill cut short left its new file; the settings' own of that kind stays.
  const std::string cut = File(".list.txt.k1ll3d00.tmp", "half"),
                    other = File(".config.xml.k1ll3d00.tmp", "half");

  list_keeper keeper;
  keeper.Open(file, true, true);
  EXPECT_FALSE(fs::exists(cut));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_EQ(keeper.Problem(), "");
  EXPECT_EQ(keeper.StartRestore(), (std::vector<std::string>{a, b, c, d, a}));
  EXPECT_TRUE(keeper.Restoring());
  // What adding gives: c could not be opened; the command line named a and d again.
  file_list added;
  for (const std::string& p : {a, b, d, a, a, d}) added.InsertItem(added.Count(), Row(p, 1));
  EXPECT_EQ(keeper.FinishRestore(added, true), 4);
  EXPECT_EQ(added.Item(0).status, status_done);
  EXPECT_EQ(added.Item(0).output_path, out_there);
  EXPECT_EQ(added.Item(0).output_size, 9);
  EXPECT_EQ(added.Item(0).start_sec, 1);
  EXPECT_EQ(added.Item(1).status, status_done);  // Done, its output gone
  EXPECT_EQ(added.Item(1).output_path, "");
  EXPECT_EQ(added.Item(1).volume_pct, 40);
  EXPECT_TRUE(added.Item(2).deinterlace);
  EXPECT_EQ(added.Item(3).end_sec, 3);
  for (int i : {4, 5}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(added.Item(i).status, status_convert);
    EXPECT_EQ(added.Item(i).end_sec, added.Item(i).file_duration_sec);
    EXPECT_FALSE(added.Item(i).deinterlace);
  }
  // Kept from now on.
  keeper.KeepAndWait(added);
  EXPECT_EQ(ReadAll(file), KeptList_Text(added));
}

TEST_F(KeptList, AnAddingTheCloseStoppedLeavesTheFileWhole) {
  file_list before;
  for (int i = 0; i < 3; ++i) before.InsertItem(i, Row(File(std::to_string(i) + ".mkv"), i));
  const std::string text = KeptList_Text(before);
  const std::string file = File("list.txt", text);
  {
    list_keeper keeper;
    keeper.Open(file, true, true);
    keeper.StartRestore();
    file_list partly;
    partly.InsertItem(0, Row(before.Item(0).input_path, 0));
    keeper.FinishRestore(partly, false);
    keeper.KeepAndWait(partly);
  }
  EXPECT_EQ(ReadAll(file), text);
}

// The probe's findings are reused while the input is unchanged; a changed input goes to the
// encoder again (here one that cannot start, so that any start shows).
TEST_F(KeptList, ProbeMemoSparesTheEncoderOnlyForUnchangedInputs) {
  const std::string saved = encoder_path;
  encoder_path = dir_ + "no-such-encoder";
  const std::string same = File("same.mkv", "12345"), changed = File("changed.mkv", "12345");
  struct stat st {};
  ASSERT_EQ(::stat(same.c_str(), &st), 0);
  const std::int64_t mtime = std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  ProbeMemo_Add(same, 5, mtime, SomeMedia(4));
  ProbeMemo_Add(changed, 4, mtime, SomeMedia(4));  // the file has grown since
  std::vector<file_probe_result> results;
  FileItem_ProbeMany({same, changed, dir_ + "gone.mkv"}, results);
  encoder_path = saved;
  ASSERT_EQ(results.size(), 3u);
  ASSERT_EQ(results[0].code, 0) << results[0].reason;
  EXPECT_EQ(results[0].item->media.video.width, 644);
  EXPECT_DOUBLE_EQ(results[0].item->file_duration_sec, 10.04 + 4);
  EXPECT_EQ(results[0].item->input_size, 5);
  EXPECT_EQ(results[0].item->input_mtime_ns, mtime);
  EXPECT_EQ(results[1].code, 1);  // to the encoder, which did not start
  EXPECT_EQ(results[2].code, 2);
  EXPECT_EQ(results[2].reason, "no such file");
}

TEST_F(KeptList, ADamagedOrForeignFileIsMovedAsideAndTheListStartsEmpty) {
  for (const std::string& content : {std::string("\x89PNG\r\n\x1A\n garbage"),
                                     std::string(kept_list_header) + "\ncolumns\tpath\n"}) {
    SCOPED_TRACE(content);
    const std::string file = File("list.txt", content);
    list_keeper keeper;
    keeper.Open(file, true, true);
    EXPECT_TRUE(keeper.StartRestore().empty());
    std::string aside;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().starts_with("list.txt.unreadable-")) aside = e.path();
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(ReadAll(aside), content);
    EXPECT_NE(keeper.Problem().find("\"" + aside + "\""), std::string::npos) << keeper.Problem();
    EXPECT_NE(keeper.Problem().find("The list starts empty."), std::string::npos);
    fs::remove(aside);
    // A fresh list is kept from then on.
    file_list none;
    EXPECT_EQ(keeper.FinishRestore(none, true), 0);
    keeper.KeepAndWait(none);
    EXPECT_EQ(ReadAll(file), KeptList_Text(none));
  }
}

TEST_F(KeptList, TheSwitchAndAnUnwritableLocationKeepNothing) {
  file_list files;
  files.InsertItem(0, Row(File("a.mkv"), 0));
  const std::string file = dir_ + "list.txt";
  {
    list_keeper keeper;
    keeper.Open(file, true, true);
    keeper.StartRestore();
    keeper.FinishRestore(files, true);
    keeper.KeepAndWait(files);
    ASSERT_TRUE(fs::exists(file));
    keeper.SetKeeping(false, files);  // off: removed, and nothing written after
    EXPECT_FALSE(fs::exists(file));
    files.Item(0).SetVolume(50);
    keeper.KeepAndWait(files);
    EXPECT_FALSE(fs::exists(file));
    keeper.SetKeeping(true, files);  // on again: written at once
    keeper.KeepAndWait(files);
    EXPECT_EQ(ReadAll(file), KeptList_Text(files));
  }
  {
    // A start with the switch off removes what an earlier session kept.
    list_keeper keeper;
    keeper.Open(file, false, true);
    EXPECT_TRUE(keeper.StartRestore().empty());
    EXPECT_FALSE(fs::exists(file));
  }
  {
    // Where the settings cannot be saved, the list is not written either.
    list_keeper keeper;
    keeper.Open(file, true, false);
    keeper.StartRestore();
    keeper.FinishRestore(files, true);
    keeper.KeepAndWait(files);
    EXPECT_FALSE(fs::exists(file));
  }
}
