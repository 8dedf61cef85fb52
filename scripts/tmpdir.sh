# Sourced by the set-up and test scripts. A TMPDIR that names no folder (one
# inherited from another system, e.g. through chroot) makes every mktemp fail:
# apt's maintainer scripts and the tests alike. Fall back to /tmp then.
if [[ -n ${TMPDIR:-} && ! -d $TMPDIR ]]; then
  echo "note: TMPDIR=$TMPDIR is not a folder; using /tmp" >&2
  unset TMPDIR
fi
