#!/usr/bin/env bash
# Authenticode signing of the Windows files with osslsigncode, and its check.
#   sign.sh <file>            signs the file in place
#   sign.sh --verify <file>   checks its signature against the certificate's authority
# The certificate: VFU_SIGN_PFX (a PKCS#12 file with the key) and VFU_SIGN_PASSWORD; checked
# against VFU_SIGN_CAFILE (the system's authorities by default); VFU_SIGN_TIMESTAMP_URL adds a
# timestamp. Without VFU_SIGN_PFX a throwaway test certificate, made once in the build cache,
# signs, so that the signing and its check run on every build.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../common.sh"
source "$VFU_ROOT/scripts/windows/settings.sh"

usage() {
    echo "usage: $0 [--verify] <file>" >&2
    exit 2
}
verify=0
[ "${1:-}" = "--verify" ] && { verify=1; shift; }
# shellcheck disable=SC2015 # usage (which exits) when either test fails
[ $# -eq 1 ] && [ -f "$1" ] || usage
file=$1

# The test certificate: self-signed, for code signing, its password in a file of its own.
make_test_certificate() {
    local dir=$1
    [ -f "$dir/test.pfx" ] && return 0
    mkdir -p "$dir.partial"
    chmod 700 "$dir.partial"
    (
        cd "$dir.partial"
        openssl rand -hex 24 >password
        openssl req -x509 -newkey rsa:3072 -sha256 -days 3650 -nodes -keyout key.pem \
            -out test-ca.pem -subj "/O=Vantelo/CN=Vantelo test signing (not trusted)" \
            -addext "keyUsage=critical,digitalSignature" \
            -addext "extendedKeyUsage=codeSigning" 2>/dev/null
        openssl pkcs12 -export -inkey key.pem -in test-ca.pem -out test.pfx \
            -passout file:password
        rm key.pem
    )
    rm -rf "$dir"
    mv "$dir.partial" "$dir"
}

password_file=""
cleanup() { [ -z "$password_file" ] || rm -f "$password_file"; }
trap cleanup EXIT

if [ -n "${VFU_SIGN_PFX:-}" ]; then
    pfx=$VFU_SIGN_PFX
    ca=${VFU_SIGN_CAFILE:-/etc/ssl/certs/ca-certificates.crt}
    # The password goes to osslsigncode in a file only this user can read, not on its command
    # line, where every user of the machine could see it.
    password_file=$(umask 077 && mktemp)
    printf '%s' "${VFU_SIGN_PASSWORD:-}" >"$password_file"
    pass=$password_file
else
    dir="$WIN_CACHE/test-signing"
    make_test_certificate "$dir"
    pfx="$dir/test.pfx" ca="$dir/test-ca.pem" pass="$dir/password"
fi

if [ $verify -eq 1 ]; then
    osslsigncode verify -CAfile "$ca" -in "$file" >/dev/null 2>&1 ||
        { osslsigncode verify -CAfile "$ca" -in "$file" >&2 || true; exit 1; }
    echo "signature verified: $file"
    exit 0
fi

timestamp=()
[ -z "${VFU_SIGN_TIMESTAMP_URL:-}" ] || timestamp=(-ts "$VFU_SIGN_TIMESTAMP_URL")
signed="$file.signed"
osslsigncode sign -pkcs12 "$pfx" -readpass "$pass" -h sha256 \
    -n "Vantelo Firmware Upgrade Tool" "${timestamp[@]}" -in "$file" -out "$signed" >/dev/null
mv "$signed" "$file"
