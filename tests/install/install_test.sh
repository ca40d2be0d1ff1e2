#!/usr/bin/env bash
# install_test.sh BUILD VERSION: installs the build into a temporary prefix
# with `cmake --install`, as a user would, and runs the installed program
# from / with an empty environment: it must need nothing from the build
# tree, nor anything set. The prefix is then moved and the program run
# again, since it finds its modules from its own location.
set -euo pipefail
build=$1 version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "cmake --install failed"; }

# Exactly these files, and no test module among them.
expected=$(cat <<'LIST'
bin/vantik
lib/vantik/VANTIK.DLL
lib/vantik/vantik-window.so
share/bash-completion/completions/vantik
share/doc/vantik/CHANGELOG.md
share/doc/vantik/README.md
share/doc/vantik/docs/controls.png
share/doc/vantik/docs/corner_shop.png
share/doc/vantik/docs/designer.png
share/doc/vantik/docs/lumaro.gif
share/doc/vantik/examples/board.frm
share/doc/vantik/examples/controls.frm
share/doc/vantik/examples/corner_shop.frm
share/doc/vantik/examples/playlist.vts
share/doc/vantik/examples/shop.frm
share/man/man1/vantik.1.gz
LIST
)
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[[ $actual == "$expected" ]] || fail "installed files differ from the list:"$'\n'"$(diff <(echo "$expected") <(echo "$actual"))"

# Relative run paths only: none for the program, which links no library of
# ours, the libraries their own folder.
runpath() { readelf -d "$1" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p'; }
[[ -z $(runpath "$prefix/bin/vantik") ]] || fail "bin/vantik has run path '$(runpath "$prefix/bin/vantik")'"
for lib in "$prefix"/lib/vantik/*; do
  path=$(runpath "$lib")
  [[ -z $path || $path == '$ORIGIN' ]] || fail "${lib#$prefix/} has run path '$path'"
done
# SDL2 is the window module's alone.
if readelf -d "$prefix/bin/vantik" | grep -q 'NEEDED.*SDL'; then fail "bin/vantik links SDL2"; fi

check_runs() {
  local exe=$1 out=$tmp/out
  mkdir -p "$out"
  [[ $(cd / && env -i "$exe" --version) == "vantik $version" ]] || fail "$exe --version does not say vantik $version"
  (cd / && env -i "$exe" info) | grep -q '^Control class Lumaro' || fail "$exe info shows no Lumaro class"
  (cd / && env -i "$exe" record --for 1s -o "$out/x.png") || fail "$exe record failed"
  [[ $(head -c 8 "$out/x.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "$exe record wrote no PNG"
  rm -rf "$out"
}
check_runs "$prefix/bin/vantik"
mv "$prefix" "$tmp/moved"
check_runs "$tmp/moved/bin/vantik"

# Every relative link of the installed README (its picture, the examples)
# finds its file there.
doc=$tmp/moved/share/doc/vantik
links=$(grep -o '](\([^)#:]*\))' "$doc/README.md" | sed 's/^](//; s/)$//' | LC_ALL=C sort -u)
[[ -n $links ]] || fail "the installed README has no relative links"
while read -r link; do
  [[ -f $doc/$link ]] || fail "the installed README links to $link, which is not in share/doc/vantik"
done <<<"$links"

# The manual page and the completion are the program's own.
man=$(gzip -dc "$tmp/moved/share/man/man1/vantik.1.gz")
grep -q "^\.TH VANTIK \"1\" .*\"vantik $version\"" <<<"$man" || fail "the manual page is not of vantik $version"
grep -q 'VANTIK_MODULE_PATH' <<<"$man" || fail "the manual page does not name VANTIK_MODULE_PATH"
# A section for every command the program has, as its --help lists them.
commands=$(cd / && env -i "$tmp/moved/bin/vantik" --help | sed -n '/^Subcommands:$/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
[[ $(wc -w <<<"$commands") -ge 5 ]] || fail "vantik --help lists too few commands: $commands"
for command in $commands; do
  grep -q "^\.SS vantik $command\$" <<<"$man" || fail "the manual page has no section for vantik $command"
done
grep -q 'complete -o filenames -F _vantik vantik' "$tmp/moved/share/bash-completion/completions/vantik" || fail "no completion for vantik"
echo "install_test: installed, ran from / with nothing set, moved and ran again"
