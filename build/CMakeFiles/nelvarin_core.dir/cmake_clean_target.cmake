file(REMOVE_RECURSE
  "libnelvarin_core.a"
)
