"""Where the suites keep their screenshots."""

import os
import tempfile
from pathlib import Path


def shots_folder(suite):
    """The suite's screenshot folder: in the build's own folder when CTest runs it
    (QUENDRAVA_SHOTS), so two checkouts testing at once never read each other's
    screenshots; otherwise under the temporary folder."""
    root = os.environ.get("QUENDRAVA_SHOTS") or os.path.join(tempfile.gettempdir(), "quendrava-shots")
    return Path(root) / suite
