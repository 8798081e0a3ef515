# Sourced by run.sh and test.sh: the object cache they share.
# Paths below the clone are rewritten relative to it and the build folder
# is not hashed, so clones in other folders share the objects.
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/duo-ccache}
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
# The test programs share one precompiled header (GoogleTest and the standard
# library): ccache caches it and the objects made with it once it may leave
# out the header's defines and time stamps from what it compares.
export CCACHE_SLOPPINESS=pch_defines,time_macros
# The clang trees' header names the build folder inside: its objects are
# compared by the sum made beside it (cmake/pch_sum.py) instead, which leaves
# the folder out, so that a clone in another folder takes them too.
export CCACHE_PCH_EXTSUM=1
# The four builds' objects outgrow ccache's default of 5 GB, which would
# evict the first build's while the last one is made.  The bound is kept in
# the cache's own configuration as well: a build started by hand in a build
# folder, without these variables, would otherwise trim the cache to the
# default and drop the sanitizer builds' objects.
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-12G}
if command -v ccache >/dev/null; then ccache --max-size "$CCACHE_MAXSIZE" >/dev/null; fi
