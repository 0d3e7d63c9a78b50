#!/usr/bin/env bash
# The Windows program under Wine, configured to delete drive roots: e:\, e:,
# e:\x\.., \\?\e:\, \\.\e: and names made of dots (e:\...\, which Wine's
# GetFullPathNameW turns into e:\..\) must leave the drive as it was; so must
# a path through a Unix symbolic link planted in a folder above the last
# name, the closest stand-in for a junction under Wine, and its target stays
# too. A folder configured beside them still goes, and a relative path is
# taken from the program's folder, not from the working folder.
#
# The run happens in a Wine prefix of this test's own that cannot reach the
# machine's files: its z: drive (the whole Linux file system) is removed,
# the program lives in drive_c, and e: points at a scratch folder. The
# prefix is made once in the build folder (about 12 s and 700 MB) and reused.
#   $1  folder of the built program (the stand-in tools in its standin/)
#   $2  the prefix folder to make or reuse
set -euo pipefail

bin=$(cd "$1" && pwd)
mkdir -p "$2"
prefix=$(cd "$2" && pwd)  # Wine takes only an absolute prefix
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
# The program takes its tools from the system folder, where the stand-ins go;
# Wine's own net and sc would win over them without the override.
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;net.exe,sc.exe=n,b"

fail() { echo "FAIL: $*" >&2; exit 1; }

if [ ! -f "$prefix/system.reg" ]; then
  "$wine" wineboot -i >/dev/null 2>&1 || true
  # No display needed: Wine's null driver makes the (hidden) window.
  "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d null /f >/dev/null 2>&1
  "$wineserver" -w
fi
"$wineserver" -k 2>/dev/null || true

scratch=$(mktemp -d)
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -f "$prefix/dosdevices/e:"
  rm -rf "$scratch"
}
trap cleanup EXIT

# Every drive letter but c: goes; e: is the scratch folder.
for drive in "$prefix"/dosdevices/?:; do
  [ "$drive" = "$prefix/dosdevices/c:" ] || rm -f "$drive"
done
ln -s "$scratch" "$prefix/dosdevices/e:"
for drive in "$prefix"/dosdevices/?:; do
  target=$(readlink -f "$drive")
  case $target in
    "$(readlink -f "$prefix/drive_c")" | "$(readlink -f "$scratch")") ;;
    *) fail "drive $drive points at $target" ;;
  esac
done

app=$prefix/drive_c/torvane-drive-roots
rm -rf "$app"
mkdir -p "$app"
cp "$bin/Torvane_Uninstall.exe" "$app/"
cp "$bin/standin/pnputil.exe" "$bin/standin/net.exe" "$bin/standin/sc.exe" \
  "$prefix/drive_c/windows/system32/"
: > "$app/store.txt"
printf '%s\r\n' '[after_uninstall_delete_file]' 'IsDelete=1' '[uninstall_delete_file_path]' \
  '1=e:\' '2=e:' '3=e:\x\..' '4=\\?\e:\' '5=\\.\e:' '6=e:\doomed' '7=e:\x\.' \
  '8=e:\...\' '9=e:\data\...\' '10=\\.\e:\data\...\' '11=e:\data\sub\...\...\...\' \
  '12=e:\planted\inner' '13=e:\planted\inner\t.txt' '14=relative' '15=\\?\e:\data\..\x' \
  '16=\\?\GLOBALROOT\Device\HarddiskVolume1\' '17=e:\:$I30:$INDEX_ALLOCATION' '18=\relative' \
  '19=e:relative' > "$app/uninstall_driver.ini"

mkdir -p "$scratch/x" "$scratch/doomed/inner" "$scratch/data/sub" "$scratch/target/inner"
echo keep > "$scratch/keep.txt"
echo kept > "$scratch/x/kept.txt"
echo doomed > "$scratch/doomed/inner/f.txt"
echo data > "$scratch/data/sub/d.txt"
echo target > "$scratch/target/inner/t.txt"
ln -s "$scratch/target" "$scratch/planted"
mkdir -p "$app/relative" "$prefix/drive_c/relative"
echo app > "$app/relative/r.txt"
echo working > "$prefix/drive_c/relative/r.txt"

cd "$prefix/drive_c"  # a working folder Wine can show as a drive
status=0
TORVANE_STANDIN_STORE='c:\torvane-drive-roots\store.txt' \
  timeout -k 5 120 "$wine" 'c:\torvane-drive-roots\Torvane_Uninstall.exe' -silent || status=$?
[ "$status" -eq 0 ] || fail "the silent run ended with $status"

[ -f "$scratch/keep.txt" ] || fail "e:\\keep.txt was deleted"
[ -f "$scratch/x/kept.txt" ] || fail "e:\\x\\kept.txt was deleted"
[ ! -e "$scratch/doomed" ] || fail "e:\\doomed, configured beside the roots, was not deleted"
[ -f "$scratch/data/sub/d.txt" ] || fail "e:\\data\\sub\\d.txt was deleted"
[ -f "$scratch/target/inner/t.txt" ] || fail "the planted link's target was emptied"
[ -L "$scratch/planted" ] || fail "the planted link was removed"
[ ! -e "$app/relative" ] || fail "relative, configured, was not deleted from the program's folder"
[ -f "$prefix/drive_c/relative/r.txt" ] || fail "relative was taken from the working folder"
rm -rf "$app" "$prefix/drive_c/relative"
echo "drive roots, dots and a planted link refused; the folder beside them deleted"
