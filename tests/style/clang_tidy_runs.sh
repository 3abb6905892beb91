# clang-tidy over the tree's sources, for scripts/tidy.sh and the style checks. Sourced, after
# tracked_files.sh.
# shellcheck shell=bash
#   compiled_sources <root> <build> <regex>   the tracked C++ sources whose path (relative to
#                                             <root>) matches <regex> and that the build's
#                                             compile_commands.json compiles, as absolute paths
#                                             (the Windows-only ones, the fuzz targets and the
#                                             benchmark are not in a Linux build's database)
#   run_clang_tidy <build> <config> <out> <jobs> <files...>
#                                             clang-tidy on each file, <jobs> at a time, with
#                                             <config> (empty: the tree's .clang-tidy); what it
#                                             says of each file in a file of its own in <out>
#   tidy_findings <root> <out>                the findings in <out>, one "file:line:col:
#                                             warning: ..." line each, relative to <root>

compiled_sources() {
    local root=$1 build=$2 regex=$3
    local compiled
    compiled=$(python3 -c 'import json, sys
print("\n".join(sorted({e["file"] for e in json.load(open(sys.argv[1]))})))' \
        "$build/compile_commands.json")
    tracked_files "$root" | grep -E '\.(cpp|cc|cxx)$' | grep -E "$regex" | sed "s|^|$root/|" |
        grep -Fxf <(echo "$compiled")
}

run_clang_tidy() {
    local build=$1 config=$2 out=$3 jobs=$4
    shift 4
    local options=(--quiet)
    [ -z "$config" ] || options+=("--config-file=$config")
    # shellcheck disable=SC2016 # the command is for the bash that xargs starts
    printf '%s\n' "$@" | xargs -d '\n' -P "$jobs" -n 1 bash -c \
        'file=${!#}; clang-tidy -p "$0" "${@:2:$#-2}" "$file" >"$1/${file//\//_}.out" 2>/dev/null || true' \
        "$build" "$out" "${options[@]}"
}

tidy_findings() {
    local root=$1 out=$2
    cat "$out"/*.out 2>/dev/null | sed "s|$root/||g" |
        grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' | sort -u
}
