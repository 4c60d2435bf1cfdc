#!/usr/bin/env bash
# Prepares the certificate authority and the OpenID provider that the tests sign in at.
source "$(dirname "$0")/common.sh"

build_step_ca() {
  GO111MODULE=off GOPATH=/usr/share/gocode GOCACHE=$PWD/cache GOFLAGS= CGO_ENABLED=0 \
    /usr/bin/go build -o "$prefix/step-ca" "$root/tests/peers/step_ca.go"
}

build_oidc_provider() {
  npm install --prefix "$prefix" --cache "$PWD/cache" --ignore-scripts --no-audit --no-fund \
    --no-package-lock oidc-provider@8.8.1
}

need_packages peers
# Some builds of Node.js bring their own npm, and conflict with Debian's.
command -v npm >/dev/null || need_packages npm

cached step-ca "$(declare -f build_step_ca; cat "$root/tests/peers/step_ca.go")" build_step_ca
cached oidc-provider "$(declare -f build_oidc_provider)" build_oidc_provider
