# Sourced by scripts/setup and scripts/test: the CPython interpreters of the
# machine, found as python3.N on the PATH and, where pyenv is installed,
# under `pyenv root`.  Only a CPython that runs and has the venv module
# counts (a pyenv shim of a version that is not selected does not run).

# Prints "MINOR PATH" for every usable CPython 3 found.
cpython_candidates() {
  local candidate minor
  local -a candidates
  mapfile -t candidates < <(compgen -c python3. | grep -E '^python3\.[0-9]+$' | sort -u)
  if command -v pyenv >/dev/null 2>&1; then
    candidates+=("$(pyenv root)"/versions/3.*/bin/python3)
  fi
  for candidate in "${candidates[@]}"; do
    command -v "$candidate" >/dev/null 2>&1 || continue
    minor=$("$candidate" -c '
import sys, sysconfig, venv
assert sys.implementation.name == "cpython" and not sysconfig.get_config_var("Py_GIL_DISABLED")
print(sys.version_info[1])' 2>/dev/null) || continue
    echo "$minor $(command -v "$candidate")"
  done
}

# The newest CPython 3 of the machine (python3 when none is found).
newest_cpython() {
  local found
  found=$(cpython_candidates | sort -n -k1,1 | tail -n 1 | cut -d' ' -f2-)
  echo "${found:-python3}"
}

# A CPython 3.MINOR of the machine, or nothing.
cpython_of_minor() {
  cpython_candidates | awk -v minor="$1" '$1 == minor { sub(/^[0-9]+ /, ""); print; exit }'
}
