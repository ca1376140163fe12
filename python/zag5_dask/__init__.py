"""Converting whole trees of pictures between ZAG5 (.Z5) and PNG or BMP on a Dask cluster.

    /usr/bin/python3 -m zag5_dask IN... -o OUTDIR --to png|bmp|z5 [options]

Every output equals what the z5 tool writes for the same file and options. Without
--scheduler the job runs on a local cluster of one worker process per core; with
--scheduler tcp://HOST:PORT on a cluster started with dask-scheduler and dask-worker, whose
workers read the inputs and write the outputs by the same paths (a shared file system).
A run records what it made in OUTDIR/.zag5_dask/, so the same command run again converts
only what is missing, older than its input or made with other options. See --help.
"""
