#!/usr/bin/env bash
# validate.sh TOOL FILE: runs the desktop's validator on one of our data files; exit 77 (skipped)
# when the validator is not installed.
set -u
tool=$1
file=$2
if ! command -v "$tool" >/dev/null 2>&1; then
  echo "skipped: $tool is not installed (scripts/install-deps.sh installs it)"
  exit 77
fi
case $tool in
  # --strict fails on warnings and infos too; --no-net keeps it offline.
  appstreamcli) exec appstreamcli validate --no-net --strict --pedantic --explain "$file" ;;
  *) exec "$tool" "$file" ;;
esac
