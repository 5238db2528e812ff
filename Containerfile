# Vintra in a container: Debian 12 with the program installed from its .deb.
# The .deb is built in the first stage from this source tree (./dev.sh
# package), so the image needs nothing but the tree:
#   podman build -t vintra:1.4 -f Containerfile .     (or docker build)
#   podman run --rm --shm-size=1g -v "$PWD/out:/work" vintra:1.4 \
#     --jobs /work/jobs.tsv --capture /work/t.qtpj --out-dir /work
# The browser engine shares pictures and messages between its processes
# through /dev/shm. A container's 64 MB is enough for small pages, not for
# large ones or several browsers at once (a renderer that finds no room
# there dies), so give it more: --shm-size=1g; in Kubernetes an emptyDir of
# medium Memory (deploy/kubernetes/vintra-jobs.yaml).

FROM debian:12 AS build
WORKDIR /src
COPY . .
RUN ./dev.sh package

FROM debian:12
COPY --from=build /src/build/vintra_*.deb /tmp/
RUN apt-get update \
 && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends /tmp/vintra_*.deb \
 && rm -rf /var/lib/apt/lists/* /tmp/vintra_*.deb \
 && useradd --create-home --uid 1000 vintra
# The browser engine's own sandbox needs user namespaces, which container
# runtimes refuse by default; the container is the sandbox.
ENV QTWEBENGINE_DISABLE_SANDBOX=1 LANG=C.UTF-8
USER vintra
WORKDIR /home/vintra
ENTRYPOINT ["vintra"]
CMD ["--help"]
