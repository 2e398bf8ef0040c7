# Sourced by the build scripts: installs the Debian packages that are missing.
ensure_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing missing packages: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What building and running the program needs.
BUILD_PACKAGES=(g++ cmake make pkg-config libx11-dev libxt-dev libxext-dev libxpm-dev libmotif-dev
                xfonts-base xfonts-75dpi xfonts-100dpi)
# What the tests need on top.
TEST_PACKAGES=(googletest libgtest-dev libbenchmark-dev xvfb xauth x11-utils libxfixes-dev
               ghostscript fonts-urw-base35 libpng-dev
               libxtst-dev libxres-dev clang libclang-rt-14-dev locales xclip xdotool
               gnumeric libreoffice-calc-nogui libwps-tools texlive-latex-base libxml2-utils python3
               python3-xlrd python3-xlwt twm openbox)
# The npm package of the Lotus exchange tests, pinned, installed into the
# test build's peers/ folder (ensure_npm_peers).
NPM_TEST_PACKAGES=(xlsx@0.18.5)

# Installs the npm test packages into <build>/peers unless they are there.
ensure_npm_peers() {
    local build="$1"
    command -v npm >/dev/null || ensure_packages nodejs npm
    local version="${NPM_TEST_PACKAGES[0]#*@}"
    grep -qs "\"version\": \"$version\"" "$build/peers/node_modules/xlsx/package.json" && return 0
    mkdir -p "$build/peers"
    npm install --prefix "$build/peers" --no-audit --no-fund --silent "${NPM_TEST_PACKAGES[@]}"
}
