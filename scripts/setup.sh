# Shared by the scripts in this folder: installs what is missing, configures and builds.
# All that it prints goes to standard error, so that the output of the program that runs next is that program's alone.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# install_packages <purpose>...: the packages that packages.txt lists for these purposes.
install_packages() {
    if ! command -v dpkg-query >/dev/null; then
        echo "This is not Debian or Ubuntu: install the equivalents of $root/scripts/packages.txt yourself." >&2
        return
    fi
    local purpose packages package missing=()
    while read -r purpose packages; do
        [[ " $* " == *" $purpose "* ]] || continue
        for package in $packages; do
            [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed* ]] || missing+=("$package")
        done
    done <"$root/scripts/packages.txt"
    ((${#missing[@]})) || return 0

    echo "Installing ${missing[*]}" >&2
    local apt=(env DEBIAN_FRONTEND=noninteractive apt-get -qq -o DPkg::Lock::Timeout=300)
    ((EUID == 0)) || apt=(sudo "${apt[@]}")
    "${apt[@]}" update >&2 || echo "The package lists could not be updated; trying those at hand." >&2
    "${apt[@]}" install -y --no-install-recommends -o 'Dpkg::Options::=--path-exclude=/usr/share/doc/*' \
        "${missing[@]}" >&2 </dev/null
}

# build <preset> <target> [cmake option]...: the options are for a build folder that doesn't have them yet.
build() {
    local preset=$1 target=$2 folder=$root/build option configured=true
    shift 2
    [[ $preset == release ]] || folder+=-$preset
    [[ -f $folder/build.ninja ]] || configured=false
    for option; do
        grep -qs "^${option#-D}\$" "$folder/CMakeCache.txt" || configured=false
    done
    $configured || cmake -S "$root" --preset "$preset" "$@" --log-level=WARNING >&2
    cmake --build "$folder" --target "$target" | sed -u '/^ninja: no work to do/d; /Re-checking globbed/d' >&2
}
