// Empty on purpose: its target only builds the precompiled JUCE module headers that other targets reuse.
