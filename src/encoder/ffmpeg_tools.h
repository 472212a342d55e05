#pragma once
// The encoder driver: where the encoder lives, running it through a pipe, probing a media file
// from its console text, and following a conversion by its progress lines.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Full path of the encoder executable: the program's folder + "ffmpeg", or, when no such file
// exists there, the first "ffmpeg" on PATH. Set at start-up; tests point it elsewhere.
extern std::string encoder_path;

// The default value of encoder_path, looked up afresh.
std::string Ffmpeg_DefaultPath();

// True when encoder_path names an existing file that is not a folder.
bool Ffmpeg_ExeExists();

// The command that installs the encoder with the package manager found on this system
// ("sudo apt install ffmpeg", ...); empty when none of the known ones is there. `find` looks a
// program up on PATH (empty: not there).
std::string Ffmpeg_InstallCommand(const std::function<std::string(const std::string&)>& find = {});
// What the user is told when the encoder is missing: its name, where it was looked for and how
// to install it on this system.
std::string Ffmpeg_MissingText(const std::string& install_command);

// What the encoder reports about a file (and, in a job, the requested output settings).
// Texts are cut to 255 characters when stored.
struct media_video {
  std::int32_t width = 0;
  std::int32_t height = 0;
  double aspect = 0;             // display aspect ratio; 1 when the stream line gives none
  std::int64_t frame_count = 0;  // fps x duration, rounded halves to even
  double duration = 0;  // container duration in seconds (set without video too); 0 when unknown:
                        // none printed, or a printed one that cannot be true (Ffmpeg_ParseProbe)
  double fps = 0;
  std::string codec;
  std::string codec_name;
  bool present = false;    // the encoder lists a video stream with a picture size
  bool supported = false;  // present and the codec is not "none"
  std::int64_t bitrate_kbps = 0;
};

struct media_audio {
  std::int64_t sample_count = 0;  // sample_rate x duration, fraction dropped
  double duration = 0;            // the video's duration, 0 when unknown
  std::int32_t sample_rate = 0;
  std::int8_t channels = 0;
  std::string codec;
  std::string codec_name;
  bool present = false;  // the encoder lists an audio stream with a sample rate
  bool supported = false;
  std::int64_t bitrate_kbps = 0;
};

struct media_info {
  std::string container;
  std::int32_t bitrate_kbps = 0;
  media_video video;
  media_audio audio;
  // The first attached picture (cover art): its stream number in the file (-1: none) and codec.
  std::int32_t cover_index = -1;
  std::string cover_codec;
};

// Called with the encoded seconds and the output size in kB; returns true to go on.
using ffmpeg_progress_callback = std::function<bool(double seconds, std::int64_t size_kb)>;

// Travels with one conversion run to Ffmpeg_ParseProgress.
struct RecCB_ {
  ffmpeg_progress_callback on_progress;
  std::string log;  // every console chunk, in order
};

// Chunk handler of a run: (chunk text, caller data) -> true to continue, false to stop.
using ffmpeg_chunk_handler = bool (*)(std::string_view chunk, void* data);

// Called between waits for output (at least every 20 ms while the encoder runs); returns
// true to continue, false to stop the encoder.
using ffmpeg_idle_handler = std::function<bool()>;

// The idle handler used by the runs of the calling thread that are not given one (probes,
// conversions). The window installs one that processes pending events and answers its stop
// request. Each thread has its own (none at first), so a run on a worker thread never calls
// the window's handler.
void Ffmpeg_SetIdleHandler(ffmpeg_idle_handler idle);

// Told the encoder's process id (also its process group) right after each run of the calling
// thread starts it, and 0 before the run returns; for pausing and continuing a running encoder.
// Each thread has its own (none at first).
using ffmpeg_started_handler = std::function<void(int pid)>;
void Ffmpeg_SetStartedHandler(ffmpeg_started_handler started);

// Runs `exe` with the argument text `args` (split by the Windows command-line rules, no
// shell), hands every read of at most 2048 bytes to `handler` as it arrives, and drains the
// pipe after the exit. Returns true when the encoder exited with status 0 and neither the
// handler nor the idle handler stopped it; a stopped encoder is killed. Throws
// std::system_error when the encoder cannot be started (no chunk is delivered then). Without
// an idle handler (or with an empty one) the one installed on the calling thread is used.
// Everything of a run belongs to that run (buffer, child process, handlers), so runs on
// several threads at once each see only their own chunks and handlers.
bool Ffmpeg_Run(const std::string& exe, const std::string& args, ffmpeg_chunk_handler handler,
                void* data);
bool Ffmpeg_Run(const std::string& exe, const std::string& args, ffmpeg_chunk_handler handler,
                void* data, const ffmpeg_idle_handler& idle);

// The text that places `path` between double quotes in an argument text so that the argument
// split gives back exactly `path`: "\"" + path + "\"" for every path without a double quote
// and without a trailing backslash (same as Cmd_Quote).
std::string Ffmpeg_QuotePath(std::string_view path);

// Probes `path` with encoder_path and fills `info` (reset first). True when the console text
// held a duration line. Throws std::system_error when the encoder cannot be started. The path
// goes between quotes as Ffmpeg_QuotePath writes it.
bool Ffmpeg_Probe(const std::string& path, media_info& info);
// The same; `error` (when given) receives why a probe failed: the encoder's last error line
// ("in.txt: Invalid data found when processing input"), or the system's reason when the
// encoder could not be started (which is thrown as well). Empty after a probe that succeeded.
bool Ffmpeg_Probe(const std::string& path, media_info& info, std::string* error);
// The same with the run's own idle handler (empty: the one installed on this thread).
bool Ffmpeg_Probe(const std::string& path, media_info& info, std::string* error,
                  const ffmpeg_idle_handler& idle);

// What Ffmpeg_Probe gives for one path.
struct ffmpeg_probe_result {
  bool ok = false;      // what Ffmpeg_Probe returns
  media_info info;      // what it fills
  std::string error;    // what it puts in *error
  bool started = true;  // false: the encoder could not be started (Ffmpeg_Probe throws then)
  bool probed = false;  // false: a stop ended the probes before this path was probed
};

// Bounds of one encoder start of Ffmpeg_ProbeMany.
struct ffmpeg_probe_chunking {
  std::size_t max_inputs = 32;
  std::size_t max_arg_bytes = 64 * 1024;  // the argument text; far below the system's limit
  // A run that prints nothing for this long is ended and its chunk probed file by file (an
  // input that never answers, such as a pipe nobody writes to, then holds up only itself).
  int silence_ms = 20000;
};

// Probes `paths` with as few encoder starts as it can: several inputs per start
// (`-hide_banner -i a -i b ...`), the console text cut into one section per input, and each
// section read as Ffmpeg_Probe reads the text of one file, so results[i] is what
// Ffmpeg_Probe(paths[i], ...) gives. An input the encoder cannot read ends its run with its
// error, which becomes that input's result; the inputs after it go into the next start. A run
// that ends any other way (a signal, a silence longer than silence_ms, text that cannot be
// cut unambiguously) is done again with one start per file. The idle handler (empty: the one
// installed on this thread) is called as in Ffmpeg_Run; when it stops a run, the probes end
// there and the function returns false (results of the paths not probed have probed false).
// Never throws for an encoder that cannot be started: the results say so.
bool Ffmpeg_ProbeMany(const std::vector<std::string>& paths,
                      std::vector<ffmpeg_probe_result>& results,
                      const ffmpeg_idle_handler& idle = {},
                      const ffmpeg_probe_chunking& limits = {});

// Cuts the console text of a run `-i names[0] -i names[1] ...` into the text each input
// alone would have given: sections[k] for every input the encoder described (its header
// "Input #k, FORMAT, from 'NAME':" at the start of a line, found exactly once, in order),
// ending after the header's indented lines, the last one running to the end of the text when
// every input was described; `rest` is the text after the last described input (empty when
// all were). False when the text cannot be cut that way.
bool Ffmpeg_SplitProbeText(std::string_view text, const std::vector<std::string>& names,
                           std::vector<std::string_view>& sections, std::string_view& rest);

// Fills `info` from a probe's console text, as Ffmpeg_Probe does after the run. The first
// video stream that is not an attached picture (cover art) and the first audio stream count.
// A stream is present when it is listed (a video stream with a size, an audio stream with a
// rate), whatever length the file is given. A length that cannot be true is unknown (0): none,
// zero, shorter than one frame of the video, or estimated from the variable-rate mark of an
// MPEG video header (stream rate 104857 kb/s and the file's rate about the same).
bool Ffmpeg_ParseProbe(std::string_view text, media_info& info);

// Chunk handler of a conversion: appends the chunk to cb.log and reports the first progress
// line of the chunk to cb.on_progress. Returns what on_progress returns, or true.
bool Ffmpeg_ParseProgress(std::string_view chunk, RecCB_& cb);
// The same as a chunk handler; `data` is a RecCB_*.
bool Ffmpeg_ParseProgress(std::string_view chunk, void* data);

// The line of a console text that says best why the encoder failed: the last line that reads
// as an error (a component's own refusal rather than the encoder's wrapper around it), without
// progress lines, the closing "Conversion failed!" and object addresses. Empty for no text.
std::string Ffmpeg_LastErrorLine(std::string_view log);
// The message after which a conversion's output is not whole even though the encoder may exit
// with status 0 (a write or close that failed, a packet the muxer refused, nothing encoded,
// "Conversion failed!", a closing summary that cannot relate the file to the data muxed into
// it); empty when the console text holds none. The file names in `names` are read as names
// wherever the text quotes them, so a name holding such a message (or a line feed and one)
// fails nothing. With `several_outputs` (one start writing several files) the closing summary
// says nothing: it sets the first file's size against the data of them all.
std::string Ffmpeg_OutputFailure(std::string_view log, const std::vector<std::string>& names = {},
                                 bool several_outputs = false);

// Text operations of the console parsers. Positions count from 1 where any are given.
std::string Ffmpeg_FirstLine(std::string_view t);
std::vector<std::string> Ffmpeg_SplitParts(std::string_view t);
int Ffmpeg_FindPart(const std::vector<std::string>& parts, std::string_view key);
std::string Ffmpeg_ValueAfter(std::string_view key, std::string_view t);
std::string Ffmpeg_ValueBefore(std::string_view key, std::string_view t);
double Ffmpeg_ParseTime(std::string_view t);
double Ffmpeg_ParseReal(std::string_view t, double fallback);
// A plain decimal integer; 0 when empty or not entirely a number.
std::int64_t Ffmpeg_ParseInt(std::string_view t);
// Channel count of a channel-layout name as the encoder prints it ("5.1(side)" 6,
// "quad" 4, "downmix" 2, "7.1.4" 12); 0 when unknown.
int Ffmpeg_LayoutChannels(std::string_view layout);
