# For the window tests that drive the real program under Xvfb with the scripted fake encoder
# (sourced, never run). fake_window_root ROOT FLENMARK FAKE_FFMPEG FIXTURES makes:
#   ROOT/App/Flenmark/flenmark     the program, with the fake as its encoder beside it
#   ROOT/Data/config.xml           MP3 as the format, ROOT/out/ as the output folder
#   ROOT/in/first take.wav, ROOT/in/second.wav   media of 20 s that convert in about 5 s each
#   ROOT/in/broken.wav             media whose conversion fails ("Invalid data ...")
#   ROOT/rules                     the fake's answers; the environment names it
# and exports HOME, XDG_CONFIG_HOME, FLENMARK_TRACE (ROOT/trace) and FAKE_FFMPEG_RULES.

fake_window_root() {  # root flenmark fake fixtures
  local root=$1 s
  mkdir -p "$root/App/Flenmark" "$root/Data" "$root/in" "$root/out" "$root/home"
  cp "$2" "$root/App/Flenmark/flenmark"
  cp "$3" "$root/App/Flenmark/ffmpeg"
  cp "$4/encoder/fake/encoders_51.txt" "$4/encoder/fake/help_long_51.txt" "$root/"
  local media
  for media in "first take" second broken; do
    printf '%s\n' "FAKE-MEDIA" "Input #{k}, wav, from '{name}':" \
      "  Duration: 00:00:20.00, bitrate: 1411 kb/s" \
      "  Stream #{k}:0: Audio: pcm_s16le ([1][0][0][0] / 0x0001), 44100 Hz, stereo, s16, 1411 kb/s" \
      >"$root/in/$media.wav"
  done
  # One progress line every quarter of a second, twenty encoded seconds.
  : >"$root/progress"
  for ((s = 1; s <= 20; s++)); do
    printf 'size=%8dkB time=00:00:%02d.00 bitrate= 128.0kbits/s speed=4x\r' $((16 * s)) "$s" \
      >>"$root/progress"
  done
  printf '%s: Invalid data found when processing input\n' "$root/in/broken.wav" >"$root/broken"
  printf '%s\n' \
    $'=-hide_banner -encoders\tencoders_51.txt\t0' \
    $'=-hide_banner -h long\thelp_long_51.txt\t0' \
    $'^-hide_banner -i \t-\t1\tprobe_inputs=1' \
    $'^-i \t-\t1\tprobe_inputs=1' \
    $'broken.wav\tbroken\t1' \
    $'^-y \tprogress\t0\toutput=last;chunk=line;delay_ms=250' >"$root/rules"
  printf '%s\r\n%s\n' '<!-- Flenmark: Configuration File -->' "<Config>
  <Settings>
    <CreatedBy type=\"str\"> Flenmark 2015</CreatedBy>
    <LastOutputFolder type=\"str\">$root/out/</LastOutputFolder>
    <LastInputFolder type=\"str\">$root/in/</LastInputFolder>
    <LastProfileId type=\"int\">15</LastProfileId>
    <LastProfileDesc type=\"str\">MPEG Audio Layer III</LastProfileDesc>
    <AutoExplore type=\"bool\">0</AutoExplore>
    <PlaySound type=\"bool\">0</PlaySound>
    <NotifyBatchEnd type=\"bool\">0</NotifyBatchEnd>
    <ConvertJobs type=\"int\">1</ConvertJobs>
  </Settings>
</Config>" >"$root/Data/config.xml"
  export HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" FLENMARK_TRACE="$root/trace"
  export FAKE_FFMPEG_RULES="$root/rules"
}
