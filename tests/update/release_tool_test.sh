#!/usr/bin/env bash
# tools/cairn-release against openssl, both ways: the tool's signatures verify
# with `openssl dgst -verify`, and signatures openssl makes over the same
# message verify in Cairnstone.exe (built with the TEST-ONLY key) through
# --verify-release. Also: its encrypted key files, its published tree, its
# refusals.
# Usage: release_tool_test.sh CAIRNSTONE_EXE   (run by CTest under dev.sh)
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tool="$here/../../tools/cairn-release"
test_key="$here/keys/TEST-ONLY-release-key.pem"
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
field() { /usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$@"; }
unhex() { printf "$(sed 's/../\\x&/g' <<<"$1")"; }
winpath() { local p; p=$(readlink -f "$1"); echo "Z:${p//\//\\}"; }

# One DER INTEGER from 64 hex digits: no leading zero bytes, a zero byte
# before a high bit.
der_int() {
  local h=$1
  while [ ${#h} -gt 2 ] && [ "${h:0:2}" = 00 ]; do h=${h:2}; done
  case ${h:0:1} in [89a-f]) h=00$h ;; esac
  printf '02%02x%s' $((${#h} / 2)) "$h"
}
p1363_to_der() {
  local seq
  seq=$(der_int "${1:0:64}")$(der_int "${1:64:64}")
  unhex "$(printf '30%02x%s' $((${#seq} / 2)) "$seq")"
}
message_of() {
  printf 'Cairnstone-Setup\nversion=%s\nsize=%s\nsha256=%s\n' \
    "$(field "$1" version)" "$(field "$1" size)" "$(field "$1" sha256)"
}

# Key pair: encrypted under a password (from the environment here, as in
# automation); the 64-byte public key is the point openssl derives.
export CAIRN_RELEASE_KEY_PASSWORD="release key password $$"
"$tool" keygen "$work/k.pem" "$work/k.key" </dev/null || fail "keygen"
[ "$(stat -c %s "$work/k.key")" = 64 ] || fail "public key is not 64 bytes"
[ "$(stat -c %a "$work/k.pem")" = 600 ] || fail "private key readable by others"
head -1 "$work/k.pem" | grep -q "ENCRYPTED PRIVATE KEY" || fail "keygen wrote a plaintext key"
openssl pkey -in "$work/k.pem" -passin pass:wrong -noout 2>/dev/null && fail "openssl reads the key with a wrong password"
openssl pkey -in "$work/k.pem" -passin env:CAIRN_RELEASE_KEY_PASSWORD -pubout -out "$work/k.pub.pem" 2>/dev/null ||
  fail "openssl cannot read the key"
openssl pkey -pubin -in "$work/k.pub.pem" -outform DER | tail -c 64 | cmp -s - "$work/k.key" ||
  fail "public key differs from openssl's"
"$tool" keygen "$work/k.pem" "$work/k2.key" 2>/dev/null && fail "keygen replaced a private key"
"$tool" public "$work/k.pem" "$work/k3.key" && cmp -s "$work/k.key" "$work/k3.key" || fail "public"
# Without its password (none given, no terminal to ask on), or with a wrong
# one, the key is refused with a clear message and nothing is written.
# password given | message | command
key_refusals=(
  "-|set CAIRN_RELEASE_KEY_PASSWORD or run on a terminal|public $work/k.pem $work/k4.key"
  "wrong|wrong password|public $work/k.pem $work/k4.key"
  "-|set CAIRN_RELEASE_KEY_PASSWORD or run on a terminal|keygen $work/n.pem $work/n.key"
  "|the key's password is empty|keygen $work/n.pem $work/n.key"
)
for case in "${key_refusals[@]}"; do
  IFS='|' read -r password message command <<<"$case"
  # shellcheck disable=SC2086
  if [ "$password" = - ]; then
    (unset CAIRN_RELEASE_KEY_PASSWORD; "$tool" $command </dev/null >/dev/null 2>"$work/err")
  else
    CAIRN_RELEASE_KEY_PASSWORD=$password "$tool" $command </dev/null >/dev/null 2>"$work/err"
  fi && fail "$command accepted password '$password'"
  grep -qF "$message" "$work/err" || fail "$command, password '$password': $(cat "$work/err")"
done
[ -e "$work/k4.key" ] || [ -e "$work/n.pem" ] || [ -e "$work/n.key" ] && fail "a refused key left a file"
# A plaintext key is a test key (the TEST-ONLY one): it is refused unless the
# command says so (--test-key), and then needs no password; --unencrypted
# makes one.
head -c 1000 /dev/urandom >"$work/plain.exe"
for command in "public $test_key $work/t0.key" \
  "sign --key $test_key --installer $work/plain.exe --version 1.4.0 --base https://a.test --out $work/t0.json"; do
  # shellcheck disable=SC2086
  "$tool" $command </dev/null >/dev/null 2>"$work/err" && fail "$command took a plaintext key"
  grep -qF "is not encrypted: a release key is kept under a password" "$work/err" ||
    fail "$command: no clear refusal of a plaintext key: $(cat "$work/err")"
done
[ -e "$work/t0.key" ] || [ -e "$work/t0.json" ] && fail "a refused plaintext key left a file"
(unset CAIRN_RELEASE_KEY_PASSWORD; "$tool" public --test-key "$test_key" "$work/t.key" </dev/null) &&
  cmp -s "$work/t.key" "$here/keys/TEST-ONLY-release-public.key" || fail "the plaintext test key"
"$tool" keygen --unencrypted "$work/u.pem" "$work/u.key" && head -1 "$work/u.pem" | grep -qx -- "-----BEGIN PRIVATE KEY-----" ||
  fail "keygen --unencrypted"
# Nothing signs arbitrary bytes with the release key: only release answers.
echo "version=9.9" | "$tool" sign-message --key "$test_key" >"$work/any" 2>/dev/null && fail "sign-message exists"
[ -s "$work/any" ] && fail "the tool signed arbitrary bytes"

# Direction 1: the tool signs, openssl verifies; a changed message does not verify.
head -c 200000 /dev/urandom >"$work/setup.exe"
"$tool" sign --key "$work/k.pem" --installer "$work/setup.exe" --version 2.0.1 \
  --base https://example.test/ --out "$work/answer.json" || fail "sign"
[ "$(field "$work/answer.json" download)" = https://example.test/download/Cairnstone-Setup-2.0.1.exe ] ||
  fail "download address"
[ "$(field "$work/answer.json" sha256)" = "$(sha256sum "$work/setup.exe" | cut -c1-64)" ] || fail "sha256"
[ "$(field "$work/answer.json" size)" = 200000 ] || fail "size"
sig=$(field "$work/answer.json" signature)
[[ $sig =~ ^[0-9a-f]{128}$ ]] || fail "signature form: $sig"
p1363_to_der "$sig" >"$work/sig.der"
message_of "$work/answer.json" >"$work/message"
openssl dgst -sha256 -verify "$work/k.pub.pem" -signature "$work/sig.der" "$work/message" >/dev/null ||
  fail "openssl does not verify the tool's signature"
printf 'x' >>"$work/message"
openssl dgst -sha256 -verify "$work/k.pub.pem" -signature "$work/sig.der" "$work/message" >/dev/null &&
  fail "openssl verifies a changed message"

# Refusals: nothing is written.
"$tool" sign --key "$work/k.pem" --installer "$work/setup.exe" --version 2.0.x --base https://a.test \
  --out "$work/bad.json" 2>/dev/null && fail "accepted a bad version"
truncate -s 134217729 "$work/huge.exe"
"$tool" sign --key "$work/k.pem" --installer "$work/huge.exe" --version 2.0 --base https://a.test \
  --out "$work/bad.json" 2>/dev/null && fail "accepted an installer over 128 MiB"
"$tool" sign --key "$work/k.pem" --installer "$work/setup.exe" --version 2.0 --base 'https://a@b.test' \
  --out "$work/bad.json" 2>/dev/null && fail "accepted a base address with @"
[ -e "$work/bad.json" ] && fail "a refused release left a file"

# The published tree is the checked record, byte for byte, and its installer
# (the tool honours the umask; a usual one here).
umask 022
publish() { "$tool" publish --record "$1" --installer "$2" --out "$work/site" 2>"$work/err"; }
"$tool" sign --key "$test_key" --test-key --installer "$work/setup.exe" --version 1.4.0 \
  --base https://example.test --out "$work/release.json" || fail "sign with the plaintext test key"
publish "$work/release.json" "$work/setup.exe" || fail "publish: $(cat "$work/err")"
cmp -s "$work/setup.exe" "$work/site/download/Cairnstone-Setup-1.4.0.exe" || fail "published installer"
cmp -s "$work/release.json" "$work/site/api/app/version" || fail "published answer is not the record"
# A web server running as another user must be able to read what it serves.
[ "$(stat -c %a "$work/site/api/app/version")" = 644 ] || fail "published answer not readable by all"
[ "$(stat -c %a "$work/site/download/Cairnstone-Setup-1.4.0.exe")" = 644 ] || fail "published installer not readable by all"
publish "$work/release.json" "$work/setup.exe" || fail "publishing the same release again: $(cat "$work/err")"
cp -r "$work/site" "$work/site-before"
# Refused, leaving the tree as it was: another installer under a published
# version, an installer the record does not name, records that are not one.
head -c 200000 /dev/urandom >"$work/other.exe"
"$tool" sign --key "$test_key" --test-key --installer "$work/other.exe" --version 1.4.0 \
  --base https://example.test --out "$work/other-record.json"
printf '{"version": "1.4.0"}' >"$work/partial.json"
sed 's/"size": [0-9]*/"size": "200000"/' "$work/release.json" >"$work/text-size.json"
sed 's#/download/#/files/#' "$work/release.json" >"$work/elsewhere.json"
# record | installer | message
publish_refusals=(
  "other-record.json|other.exe|published already with other bytes"
  "release.json|other.exe|is not the installer"
  "partial.json|setup.exe|is not a release record"
  "text-size.json|setup.exe|is not a release record"
  "elsewhere.json|setup.exe|is not a well-formed release record"
  "missing.json|setup.exe|cannot read the release record"
)
for case in "${publish_refusals[@]}"; do
  IFS='|' read -r record installer message <<<"$case"
  publish "$work/$record" "$work/$installer" && fail "published $record with $installer"
  grep -qF "$message" "$work/err" || fail "$record with $installer: $(cat "$work/err")"
  diff -r "$work/site-before" "$work/site" >/dev/null 2>&1 || fail "$record with $installer changed the tree"
done

# Direction 2: openssl signs with the test key; Cairnstone accepts the release.
verify_in_cairnstone() {
  rm -f "$work/out.txt"
  CAIRN_API_BASE=https://cairnstone.app wine "$exe" --verify-release "$(winpath "$1")" --file "$(winpath "$2")" \
    --out "$(winpath "$work")\\out.txt" </dev/null >/dev/null 2>&1
  local rc=$?
  echo "$rc $(cat "$work/out.txt" 2>/dev/null)"
}
if [ -z "${WINEPREFIX:-}" ]; then
  fail "WINEPREFIX is not set; run through ./dev.sh test"
else
  cp "$work/site/download/Cairnstone-Setup-1.4.0.exe" "$work/installer.exe"
  message_of "$work/site/api/app/version" >"$work/message"
  openssl dgst -sha256 -sign "$test_key" -out "$work/openssl.der" "$work/message"
  p1363=$(openssl asn1parse -inform DER -in "$work/openssl.der" |
    awk -F: '/INTEGER/ { printf "%064s", tolower($NF) }' | tr ' ' 0)
  /usr/bin/python3 - "$work/site/api/app/version" "$work/record.json" "$p1363" <<'PY'
import json, sys
answer = json.load(open(sys.argv[1]))
answer["signature"] = sys.argv[3]
answer["download"] = "https://cairnstone.app/download/Cairnstone-Setup-1.4.0.exe"
json.dump(answer, open(sys.argv[2], "w"))
PY
  result=$(verify_in_cairnstone "$work/record.json" "$work/installer.exe")
  [ "$result" = "0 OK 1.4.0" ] || fail "Cairnstone refused openssl's signature: $result"
  # And a signature openssl made with another key is refused.
  openssl dgst -sha256 -sign "$work/k.pem" -passin env:CAIRN_RELEASE_KEY_PASSWORD -out "$work/other.der" "$work/message"
  other=$(openssl asn1parse -inform DER -in "$work/other.der" |
    awk -F: '/INTEGER/ { printf "%064s", tolower($NF) }' | tr ' ' 0)
  sed "s/$p1363/$other/" "$work/record.json" >"$work/other.json"
  cp "$work/site/download/Cairnstone-Setup-1.4.0.exe" "$work/installer.exe"
  result=$(verify_in_cairnstone "$work/other.json" "$work/installer.exe")
  [ "$result" = "1 BAD the signature does not match the release key" ] ||
    fail "Cairnstone accepted another key's signature: $result"
fi

if [ $failures -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "release tool: all checks passed"
