// Nothing: a VST3 module built from this and the adapter has no CLAP entry of its own, so its
// factory has to find one through the fallback search.
