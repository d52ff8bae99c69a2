#!/usr/bin/env bash
# Installs the Debian or Ubuntu packages that the project needs, with sudo when not run as root.
# Safe to run again: it only installs what is missing.
#
#   scripts/install-deps.sh run        building and running the program (what scripts/run.sh uses)
#   scripts/install-deps.sh test       that, and every test tier: unit and desktop tests, benchmarks,
#                                      fuzzing, the package check, the virtual machine (scripts/test.sh)
#   scripts/install-deps.sh            the same as "test"
#   scripts/install-deps.sh --without vm,fuzz test
#                                      "test" without the rows of those purposes (a container
#                                      or chroot that runs no virtual machine and no fuzzing)
#   scripts/install-deps.sh --dry-run run|test
#                                      prints the distribution, the packages and which are missing,
#                                      and installs nothing
#
# The package names live in scripts/deps/packages.tsv, one column per distribution. The column is
# chosen from ID and ID_LIKE in /etc/os-release (Debian 12 and newer, Ubuntu 24.04 and what derives
# from them); WIITARVO_DISTRO=debian or ubuntu overrides that.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
table=$here/deps/packages.tsv

usage() { sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

dry_run=false
mode=test
without=""
while [ $# -gt 0 ]; do
    case $1 in
        --dry-run) dry_run=true ;;
        --without)
            [ $# -gt 1 ] || { echo "install-deps: --without needs a list of purposes" >&2; usage; }
            without=$2; shift ;;
        --without=*) without=${1#--without=} ;;
        run | test) mode=$1 ;;
        -h | --help) usage ;;
        *) echo "install-deps: unknown argument '$1'" >&2; usage ;;
    esac
    shift
done
case $mode in
    run) purposes=" build run " ;;
    test) purposes=" build run test bench fuzz package vm " ;;
esac
for purpose in ${without//,/ }; do
    case $purposes in
        *" $purpose "*) purposes=${purposes/ $purpose / } ;;
        *) echo "install-deps: --without $purpose: not a purpose of '$mode' (${purposes:1:-1})" >&2; exit 2 ;;
    esac
done

# --- which column -----------------------------------------------------------------
distro=${WIITARVO_DISTRO:-}
if [ -z "$distro" ]; then
    os_ids=""
    if [ -r /etc/os-release ]; then
        # shellcheck disable=SC1091
        os_ids=$(. /etc/os-release && echo "${ID:-} ${ID_LIKE:-}")
    fi
    # ID first, then ID_LIKE in its order: Linux Mint says "ubuntu debian" and gets Ubuntu's names.
    for id in $os_ids; do
        case $id in debian | ubuntu) distro=$id; break ;; esac
    done
fi
case $distro in
    debian) column=2 ;;
    ubuntu) column=3 ;;
    *)
        if [ -n "${WIITARVO_DISTRO:-}" ]; then
            echo "install-deps: WIITARVO_DISTRO='$WIITARVO_DISTRO' is neither debian nor ubuntu." >&2
        else
            echo "install-deps: this system (ID and ID_LIKE in /etc/os-release: '${os_ids:-}') is neither" >&2
            echo "Debian nor Ubuntu nor derived from them." >&2
        fi
        echo "Install the equivalents of the Debian packages in" >&2
        echo "$table (purposes:$purposes) by hand, or set WIITARVO_DISTRO=debian or ubuntu." >&2
        exit 1
        ;;
esac

# --- the packages of the chosen purposes, for this distribution ---------------------
list=$(awk -F '\t' -v col="$column" -v purposes="$purposes" '
    /^#/ || NF == 0 { next }
    NF < 4 { printf "install-deps: %s:%d is not purpose<TAB>debian<TAB>ubuntu<TAB>why\n", FILENAME, NR > "/dev/stderr"; exit 3 }
    index(purposes, " " $1 " ") && $col != "-" { print $col }' "$table")
mapfile -t packages < <(sort -u <<<"$list" | sed '/^$/d')
[ ${#packages[@]} -gt 0 ] || { echo "install-deps: no packages for '$mode' in $table" >&2; exit 1; }

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if $dry_run; then
    echo "distribution: $distro (column $column of $table)"
    echo "purpose: $mode ->$purposes"
    echo "packages (${#packages[@]}): ${packages[*]}"
    echo "missing (${#missing[@]}): ${missing[*]:-none}"
    # What this machine's package lists know of them (empty lists: run apt-get update first).
    unknown=()
    for p in "${packages[@]}"; do
        candidate=$(apt-cache policy "$p" 2>/dev/null | awk '$1 == "Candidate:" { print $2 }')
        case $candidate in "" | "(none)") unknown+=("$p") ;; esac
    done
    echo "not in this machine's package lists (${#unknown[@]}): ${unknown[*]:-none}"
    if [ ${#missing[@]} -gt 0 ]; then
        echo "would run: apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
    fi
    exit 0
fi
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || {
        echo "install-deps: these packages are missing and sudo is not installed: ${missing[*]}" >&2
        echo "Install them as root: apt-get install ${missing[*]}" >&2
        exit 1
    }
    sudo_cmd=(sudo)
fi
echo "Installing ($distro, for $mode): ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
