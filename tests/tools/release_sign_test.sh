#!/usr/bin/env bash
# Signs a copy of the built executable through scripts/release with a throw-away code-signing
# certificate and checks the signature with osslsigncode against the throw-away CA; also that
# the password reaches the signer through no command line, environment or output, and that a
# wrong password fails without touching the file.
#   tests/tools/release_sign_test.sh [EXE]   (default build/windows/ORVX Support.exe)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
exe=${1:-$root/build/windows/ORVX Support.exe}
[ -f "$exe" ] || { echo "no executable at $exe; build the windows preset first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A CA and a code-signing certificate issued by it, in a password-protected PKCS#12 file.
password='Thr0w-away pass; $(id) "quoted" '\''x'\'''
printf '%s' "$password" >pfx-password
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
  -subj "/CN=ORVX Test CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr \
  -subj "/CN=ORVX Test Publisher" 2>/dev/null
printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" \
  "extendedKeyUsage=codeSigning" >signer.ext
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 1 \
  -extfile signer.ext -out signer.pem 2>/dev/null
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -out signer.pfx \
  -passout file:pfx-password
# Another CA, which must not accept the signature.
openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 \
  -subj "/CN=Unrelated CA" -addext "basicConstraints=critical,CA:TRUE" 2>/dev/null

# The signer as scripts/release runs it, recording its arguments and environment.
mkdir bin
cat >bin/osslsigncode <<SHIM
#!/bin/sh
printf '%s\n' "\$@" >>"$work/signer-arguments"
env >>"$work/signer-environment"
exec $(command -v osslsigncode) "\$@"
SHIM
chmod +x bin/osslsigncode

cp "$exe" app.exe
PATH="$work/bin:$PATH" ORVX_SIGN_PFX="$work/signer.pfx" ORVX_SIGN_PASSWORD="$password" \
  "$root/scripts/release" --sign-only "$work/app.exe" >release.out 2>&1 ||
  { cat release.out; fail "scripts/release --sign-only failed"; }
cat release.out

osslsigncode verify -CAfile ca.pem -in app.exe >verify.out 2>&1 ||
  { cat verify.out; fail "the signature does not verify against the test CA"; }
grep -q "ORVX Test Publisher" verify.out || fail "verify does not name the signer"
if osslsigncode verify -CAfile other.pem -in app.exe >/dev/null 2>&1; then
  fail "the signature verifies against an unrelated CA"
fi

grep -qxF "release: SHA-256 $(sha256sum app.exe | cut -d' ' -f1)" release.out ||
  fail "printed SHA-256 is not the signed file's"
grep -qxF "release: size $(stat -c %s app.exe) bytes" release.out ||
  fail "printed size is not the signed file's"

# The check the README gives for a published executable: with the signature removed, the
# signed file is the unsigned build again, byte for byte.
osslsigncode remove-signature -in app.exe -out unsigned-again.exe >/dev/null ||
  fail "osslsigncode remove-signature failed"
cmp -s "$exe" unsigned-again.exe || fail "removing the signature does not give the unsigned executable back"

for record in signer-arguments signer-environment release.out; do
  if grep -qF "$password" "$record"; then fail "the password appears in $record"; fi
done

# A wrong password fails and leaves the file as it was.
cp "$exe" wrong.exe
before=$(sha256sum wrong.exe | cut -d' ' -f1)
if PATH="$work/bin:$PATH" ORVX_SIGN_PFX="$work/signer.pfx" ORVX_SIGN_PASSWORD="not it" \
  "$root/scripts/release" --sign-only "$work/wrong.exe" >wrong.out 2>&1; then
  fail "signing with a wrong password succeeded"
fi
[ "$(sha256sum wrong.exe | cut -d' ' -f1)" = "$before" ] || fail "a failed signing changed the file"
echo "release signing: ok"
