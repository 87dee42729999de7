#!/usr/bin/env bash
# Picture tests with fonts a user installed in view: a later version of Liberation Sans, which the
# machine's fontconfig configuration prefers to the packaged one, and a fallback face with glyphs
# for the invisible format characters, in the user's font folder. The test programs draw with the
# project's fonts all the same (scripts/fonts.conf), and every picture is as stored.
#
#   user_fonts_test.sh STAGE_USER_FONTS PROGRAM FILTER [PROGRAM FILTER]...
set -euo pipefail
stage=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
status=0
"$stage" || status=$?
if [ $status -eq 77 ]; then
  echo "SKIP: the machine's fontconfig configuration reads no user's fonts"
  exit 77
fi
[ $status -eq 0 ] || exit $status
while [ $# -ge 2 ]; do
  "$1" --gtest_brief=1 --gtest_filter="$2" || status=1
  shift 2
done
exit $status
