"""Time-frequency analysis."""
