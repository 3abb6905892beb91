# The files that the style checks look at. Sourced.
# shellcheck shell=bash
#   tracked_files <root>   every file the repository tracks, one per line, relative to <root>:
#                          git's list in a checkout, else the tree without its build folders
#   shell_scripts          of the paths on standard input, the shell scripts: *.sh, a sh or bash
#                          shebang, or a "# shellcheck shell=" line in the opening comments

tracked_files() {
    local root=$1
    if [ -e "$root/.git" ] && command -v git >/dev/null; then
        git -C "$root" ls-files -z | tr '\0' '\n' | while IFS= read -r path; do
            [ -f "$root/$path" ] && printf '%s\n' "$path"
        done
    else
        # The build folders of .gitignore, and any folder a build left its cache in.
        (cd "$root" && find . \( -name .git -o -path ./build -o -path './build-*' \
            -o -path ./bench/build -o -path ./dist -o -name __pycache__ \
            -o -exec test -e '{}/CMakeCache.txt' \; \) -prune -o -type f -printf '%P\n')
    fi
}

shell_scripts() {
    local path
    local -a others=()
    while IFS= read -r path; do
        case $path in
        *.sh) printf '%s\n' "$path" ;;
        *.py | *.cpp | *.h | *.cmake | *.txt | *.md | *.png | *.otf | *.bin | *.dfu | *.ts) ;;
        *) others+=("$path") ;;
        esac
    done
    [ ${#others[@]} -gt 0 ] || return 0
    # One awk for all: the opening comment lines of each file, up to its first other line.
    awk 'FNR == 1 && /^#!.*[\/[:space:]](ba)?sh([[:space:]]|$)/ { print FILENAME; nextfile }
         /^#[[:space:]]*shellcheck[[:space:]]+shell=(ba)?sh/ { print FILENAME; nextfile }
         !/^#/ { nextfile }' "${others[@]}"
}
