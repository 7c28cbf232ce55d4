#!/usr/bin/env bash
# Checks a built Debian package the way Debian's own tools do:
#   packaging/check-package.sh build/kelvane_0.1_amd64.deb
# - lintian: any error or warning fails, unless the package's lintian overrides hold it, and each
#   override there must be preceded by a comment that gives its reason; an override that no longer
#   matches anything fails too (it would hide the next real finding under a stale reason);
# - the manual pages render without a groff warning;
# - the desktop entry passes desktop-file-validate;
# - the AppStream metadata passes appstreamcli validate, on its own and beside the desktop entry
#   and the icon of the installed tree (validate-tree).
# Needs lintian, desktop-file-utils and appstream (scripts_common.sh: KELVANE_PACKAGE_CHECK_PACKAGES).
set -euo pipefail

deb="${1:?usage: check-package.sh PACKAGE.deb}"
[ -f "$deb" ] || { echo "check-package: $deb: no such file" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
failed=0
fail() {
    echo "check-package: $*" >&2
    failed=1
}

echo "--- lintian"
overrides="$work/root/usr/share/lintian/overrides/kelvane"
if [ -f "$overrides" ]; then
    # Every override line needs a comment right above it (or above the override before it, for a
    # group that shares one reason).
    awk '
        /^[[:space:]]*#/ { reason = 1; next }
        /^[[:space:]]*$/ { reason = 0; next }
        { if (!reason) { print FILENAME ":" NR ": an override without a reason: " $0; bad = 1 } }
        END { exit bad }
    ' "$overrides" >&2 || fail "lintian overrides without a reason"
fi
# (--show-overrides would list the overridden hints too, but makes lintian fail on them.)
lintianArgs=(--fail-on error,warning --display-info)
[ "$(id -u)" -ne 0 ] || lintianArgs+=(--allow-root)
if ! lintian "${lintianArgs[@]}" "$deb" | tee "$work/lintian.txt" || grep -E '^[EW]: ' "$work/lintian.txt" >/dev/null; then
    fail "lintian reported errors or warnings"
fi
if grep -E '(unused|mismatched)-override' "$work/lintian.txt" >/dev/null; then
    fail "a lintian override matches nothing any more"
fi

echo "--- manual pages"
for page in "$work"/root/usr/share/man/man1/*.1.gz; do
    # man --warnings runs groff with its warnings on; anything on stderr is a fault of the page.
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)"
    if [ -n "$warnings" ]; then
        echo "$warnings" >&2
        fail "$(basename "$page"): groff warnings"
    else
        echo "$(basename "$page"): ok"
    fi
done

echo "--- desktop-file-validate"
for entry in "$work"/root/usr/share/applications/*.desktop; do
    desktop-file-validate "$entry" || fail "$(basename "$entry") does not validate"
done

echo "--- appstreamcli validate"
for meta in "$work"/root/usr/share/metainfo/*.metainfo.xml; do
    appstreamcli validate --no-net "$meta" || fail "$(basename "$meta") does not validate"
done
appstreamcli validate-tree --no-net "$work/root" || fail "the installed tree does not validate"

if [ "$failed" -ne 0 ]; then
    echo "check-package: $deb FAILED" >&2
    exit 1
fi
echo "check-package: $deb passes"
